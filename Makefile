# The two set-up commands are `make run` and `make test`; both install what is missing first.
JOBS ?= $(shell nproc)
GEN := -G Ninja

.PHONY: deps run build test tsan bench fuzz clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=OFF
	cmake --build build/release -j $(JOBS)

run: build
	@scripts/run-app build/release

# The thread-sanitizer run goes first so that ctest's summary closes the output.
test: tsan
	cmake -S . -B build/test $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	scripts/run-tests build/test

# Only the concurrency tests, under ThreadSanitizer: concurrent calls on token
# handles, the vault client's callbacks swapped during a request, and the
# secure sign-in's engine with its worker.
tsan: deps
	cmake -S . -B build/tsan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_TSAN=ON
	cmake --build build/tsan -j $(JOBS) --target token_concurrency_tests vault_concurrency_tests \
		account_concurrency_tests
	TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/token_concurrency_tests
	TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/vault_concurrency_tests
	TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/account_concurrency_tests

bench: deps
	cmake -S . -B build/bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	scripts/run-benchmarks build/bench

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_TESTS=OFF -DTOLVANE_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	scripts/run-fuzzers build/fuzz

clean:
	rm -rf build
