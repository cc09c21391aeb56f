# Entry points for people and CI. Everything installs what it needs first.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 120
FUZZ_PARALLEL ?= 3
# Extra configure options, such as -DQWKX_WERROR=ON (CI); they take effect when a build dir is made.
CMAKE_ARGS ?=
DEMO_BUILD ?= build-demo
PREFIX ?= /usr/local

.PHONY: all deps build test test-asan install package demo bench fuzz clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQWKX_SANITIZE=ON $(CMAKE_ARGS)

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# Installs qwkx and qwkx-make-host-config under $(DESTDIR)$(PREFIX), with their man pages, the bash
# completion and the user README.
install: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) --target qwkx -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# $(BUILD)/qwkx_VERSION_ARCH.deb: the installed files under /usr; Depends from dpkg-shlibdeps.
package: build
	cd $(BUILD) && cpack -G DEB

# Only what the demo needs: the packages to build qwkx, a build without the tests, qwkx and the
# demo packet maker.
$(DEMO_BUILD)/build.ninja:
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQWKX_TESTS=OFF

demo:
	@bash scripts/install-deps demo
	@$(MAKE) --no-print-directory $(DEMO_BUILD)/build.ninja
	cmake --build $(DEMO_BUILD) --target qwkx qwkx-demo-packet -j $(JOBS)
	@bash demo/run-demo $(DEMO_BUILD)

bench: build
	@bash bench/run-bench $(BUILD)

# The libFuzzer targets (clang, ASan + UBSan), each run for FUZZ_SECONDS, FUZZ_PARALLEL at once.
$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQWKX_FUZZ=ON -DQWKX_TESTS=OFF $(CMAKE_ARGS)

fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) --target qwkx_fuzz -j $(JOBS)
	bash fuzz/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEMO_BUILD)
