# The README's commands. Everything builds in ./build.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test release package bench race hostile-returns soak team-soak fuzz clean format

deps:
	scripts/install-deps

# Further options of the build's configuration, kept in its cache like any -D: the CI run builds and
# tests once with CMAKE_OPTIONS=-DTALLIMAR_WERROR=ON.
CMAKE_OPTIONS ?=
configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_OPTIONS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/app/tallimar

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# A Release build of the program alone, as users make it (in $(RELEASE_BUILD)): no tests and no
# benchmarks, so neither Qt Test nor the X11 libraries of the benchmarks are needed, and no -Werror.
RELEASE_BUILD ?= build-release
release:
	scripts/install-deps --program
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DTALLIMAR_WERROR=OFF \
	  -DTALLIMAR_BUILD_TESTS=OFF -DTALLIMAR_BUILD_BENCHMARKS=OFF
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target tallimar

# The Debian package $(RELEASE_BUILD)/tallimar_<version>_<arch>.deb of that build's installed tree
# (see the README).
package: release
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target package

bench: build
	scripts/bench-docs
	scripts/run-bench $(BUILD)
	scripts/viewer-race $(BUILD)

# Tallimar against MuPDF's X11 viewer on a virtual screen (part of bench; ROUNDS rounds).
ROUNDS ?= 7
race: build
	scripts/bench-docs
	scripts/viewer-race $(BUILD) $(ROUNDS)

# The window on the files that come back hostile from customers and colleagues, on a virtual screen
# (part of bench; LIMIT seconds and MEMORY_LIMIT MB end a run that goes over them).
hostile-returns: build
	scripts/bench-docs
	scripts/hostile-returns-bench $(BUILD)

# Kills a process in the middle of its automatic saves a thousand times and checks the comment file.
soak: build
	$(BUILD)/bench/crash_soak

# Several windows review one document for minutes while they are killed and restarted, and checks
# the comment file against what each of them saved (options: --seconds, --peers, --ops, --keep).
TEAM_SOAK_OPTIONS ?=
team-soak: build
	$(BUILD)/bench/team_soak $(TEAM_SOAK_OPTIONS)

# libFuzzer runs of the fuzz targets, FUZZ_SECONDS each (in build-fuzz, built with clang).
FUZZ_SECONDS ?= 60
fuzz:
	scripts/install-fuzz-deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/run-fuzz

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
