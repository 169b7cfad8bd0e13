# The two entry points: `make demo` and `make test`. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build test demo bench clean

setup:
	@sh tools/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

demo: build
	@$(BUILD)/bin/orvanpc demo $(BUILD)/demo

# Every Google Benchmark binary, then what the terminal front-end sends to a terminal.
bench: build
	@for b in $(BUILD)/bin/bench_*; do $$b; done
	@sh bench/terminal.sh $(BUILD)

clean:
	rm -rf $(BUILD)
