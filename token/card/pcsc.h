// The PC/SC functions the card layer calls, as one table of function pointers.
// pcsc-lite fills it for the program; the token simulator fills it for tests,
// so that every path through the card layer runs without a real reader.
#pragma once

#include <PCSC/winscard.h>
#include <PCSC/reader.h>
#include <PCSC/wintypes.h>

namespace Varnock {

struct PcscApi {
    LONG (*EstablishContext)(DWORD scope, LPCVOID reserved1, LPCVOID reserved2, LPSCARDCONTEXT context);
    LONG (*ReleaseContext)(SCARDCONTEXT context);
    // Two-call form: a null buffer asks for the size.
    LONG (*ListReaders)(SCARDCONTEXT context, LPCSTR groups, LPSTR readers, LPDWORD length);
    LONG (*Connect)(SCARDCONTEXT context, LPCSTR reader, DWORD share, DWORD protocols, LPSCARDHANDLE card,
                    LPDWORD active);
    LONG (*Reconnect)(SCARDHANDLE card, DWORD share, DWORD protocols, DWORD initialization, LPDWORD active);
    LONG (*Disconnect)(SCARDHANDLE card, DWORD disposition);
    LONG (*BeginTransaction)(SCARDHANDLE card);
    LONG (*EndTransaction)(SCARDHANDLE card, DWORD disposition);
    LONG (*Transmit)(SCARDHANDLE card, const SCARD_IO_REQUEST* send_pci, LPCBYTE command, DWORD command_length,
                     SCARD_IO_REQUEST* receive_pci, LPBYTE reply, LPDWORD reply_length);
    LONG (*Status)(SCARDHANDLE card, LPSTR reader_names, LPDWORD names_length, LPDWORD state, LPDWORD protocol,
                   LPBYTE atr, LPDWORD atr_length);
    LONG (*GetAttrib)(SCARDHANDLE card, DWORD attribute, LPBYTE value, LPDWORD length);
    LONG (*GetStatusChange)(SCARDCONTEXT context, DWORD timeout, SCARD_READERSTATE* states, DWORD count);
};

// The table filled by pcsc-lite.
const PcscApi& SystemPcsc();

// The table new connections use: the system's unless a test put another in
// place. Set it before connections are made; it is not switched under them.
const PcscApi& DefaultPcsc();
// Puts a table in place (null restores the system's); returns the previous one.
const PcscApi* SetDefaultPcsc(const PcscApi* api);

}  // namespace Varnock
