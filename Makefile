# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build deps clean bench

deps:
	@scripts/deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVA_AUTOMATION=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure

bench: build
	@bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) dist

.PHONY: fuzz sanitize
FUZZ_SECONDS ?= 600

# Longer runs of the fuzz targets (FUZZ_SECONDS each, side by side), built in build-fuzz.
fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh

# The native tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan.
sanitize: deps
	@scripts/sanitize.sh

.PHONY: reliability
# The long reliability runs, each in its own build folder: the program killed 100 times during
# writes (scripts/reliability.sh, build-rel) and olva-server under 200 clients x 100 messages with
# connection churn and bad peers (scripts/server-load.sh, build-load).
reliability: deps
	@scripts/reliability.sh
	@scripts/server-load.sh
