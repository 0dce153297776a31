# Pinewick: `make run` starts it, `make test` runs every test, `make package` makes the
# .deb and the Windows .zip. Each installs what it needs.
PRESET ?= linux
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)

.PHONY: deps deps-run build build-windows test run package bench clean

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

test: build build-windows
	ctest --preset $(PRESET) -j $(JOBS)
	ctest --preset windows -j $(JOBS)

# Only the program, in a build folder of its own without the tests and benchmarks.
run: deps-run
	@test -f build/run/build.ninja || cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF
	cmake --build build/run --target pinewick -j $(JOBS)
	@bash tools/run.sh build/run $(ARGS)

# What `make test` tests, packaged: build/linux/pinewick_*.deb, build/windows/pinewick-*.zip.
package: build build-windows
	cmake --build --preset linux --target package
	cmake --build --preset windows --target package

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

clean:
	rm -rf build
