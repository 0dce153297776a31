# Pinewick: `make run` starts it, `make test` runs every test, `make package` makes the
# .deb, the Windows .zip and the Windows installer. Each installs what it needs.
PRESET ?= linux
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)
# What is built carries the time of the last commit, not of the build (the packages,
# the .exe's time stamp), so that the same commit always gives the same bytes.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

.PHONY: deps deps-run build build-windows build-sanitize test fuzz run install uninstall package dist reproducible screenshots bench clean

deps:
	@bash tools/install-deps.sh

deps-run:
	@bash tools/install-deps.sh run

build: deps
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)

# The Windows program, cross-built with MinGW-w64; its tests run under Wine.
build-windows: deps
	@test -f build/windows/build.ninja || cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

# Address and undefined-behaviour sanitizers (clang) over the unit and scenario tests,
# and the fuzzers for a short budget each.
build-sanitize: deps
	@test -f build/sanitize/build.ninja || cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)

# The end-to-end tests drive real windows on virtual displays and wait on them: they run
# a few at a time, after the rest, so that a loaded machine does not starve them.
E2E_JOBS ?= 3
test: build build-windows build-sanitize
	ctest --preset $(PRESET) -LE e2e -j $(JOBS)
	ctest --preset windows -LE e2e -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	ctest --preset $(PRESET) -L e2e -j $(E2E_JOBS)
	ctest --preset windows -L e2e -j $(E2E_JOBS)
	@$(MAKE) --no-print-directory reproducible

# Each fuzzer for longer: make fuzz FUZZ_SECONDS=600
FUZZ_SECONDS ?= 120
fuzz: build-sanitize
	@for f in build/sanitize/fuzz/fuzz_*; do n=$${f##*/fuzz_}; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -artifact_prefix=build/sanitize/fuzz/artifacts/$$n- \
	      build/sanitize/fuzz/corpus/$$n fuzz/corpus/$$n || exit 1; done

# Only the program, in a build folder of its own without the tests and benchmarks.
run: deps-run
	@test -f build/run/build.ninja || cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF
	cmake --build build/run --target pinewick -j $(JOBS)
	@bash tools/run.sh build/run $(ARGS)

# From source: `sudo make install` (PREFIX=/usr/local by default; DESTDIR for a staging
# folder), and `sudo make uninstall` removes exactly what it put in place.
PREFIX ?= /usr/local
INSTALL_BUILD ?= build/install
install: deps-run
	@test -f $(INSTALL_BUILD)/build.ninja || cmake -S . -B $(INSTALL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	@bash tools/install.sh install $(INSTALL_BUILD) $(PREFIX)

uninstall:
	@bash tools/install.sh uninstall $(INSTALL_BUILD)

# What `make test` tests, packaged: build/linux/pinewick_*.deb, build/windows/pinewick-*.zip
# and build/windows/pinewick-*-setup.exe.
package: build build-windows
	cmake --build --preset linux --target package
	cmake --build --preset windows --target package

# The .deb, the zip, the installer and the source release built from two clones of HEAD in two
# folders, one after the other, must be the same to the byte.
reproducible: deps
	bash tools/reproducible.sh

# The source release, build/pinewick-VERSION.tar.gz: exactly the files git tracks at HEAD.
dist:
	@bash tools/dist.sh build

# The AppStream screenshots (packaging/linux/screenshots), drawn anew by the program.
screenshots: build
	python3 -B tools/screenshots.py --update --tests $(BUILD)/tests/scenario_screenshots \
	  --dir packaging/linux/screenshots

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

clean:
	rm -rf build
