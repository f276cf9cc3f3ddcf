// The pictures of the token dialogs, as XPM data compiled into the program
// (images/*.xpm). A layout makes its wxBitmap from them at construction.
#pragma once

// 64 x 64, two characters per pixel: the six Master operations; the modify
// picture also stands for the token in the registration question.
extern const char* const* const RegisterOperationXpm;
extern const char* const* const DuplicateOperationXpm;
extern const char* const* const ModifyOperationXpm;
extern const char* const* const ClearOperationXpm;
extern const char* const* const GroupOperationXpm;
extern const char* const* const SmartCardOperationXpm;

// 57 x 57: a soft token on this computer.
extern const char* const* const SoftTokenXpm;

// 48 x 48: remote management.
extern const char* const* const RemoteManagementXpm;
