# make       build LOADER.EXE, its tools and its tests
# make run   build and start LOADER.EXE in DOSBox (ADAPTER=vesa|paradise|et4000|et3000)
# make test  build and run every test
BUILD   ?= build
ADAPTER ?= vesa
JOBS    ?= $(shell nproc)

.PHONY: all deps build run test clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-dosbox.sh $(BUILD)/LOADER.EXE $(ADAPTER)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
