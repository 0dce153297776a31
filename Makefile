# Pinewick: `make run` starts it, `make test` runs every test. Both install what they need.
PRESET ?= linux
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)

.PHONY: deps build build-windows test run bench clean

deps:
	@bash tools/install-deps.sh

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

run: build
	@bash tools/run.sh $(BUILD) $(ARGS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

clean:
	rm -rf build
