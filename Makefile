# Thin wrapper over CMake: `make`, `make test`, `make demo`, `make bench`, `make deb`.
# `make demo` and `make test` first install the Debian packages they lack
# (tools/deps.sh says which, and how where it cannot install them itself).
BUILD := build
ASAN := build-asan
FUZZ := build-fuzz
FUZZ_SECONDS ?= 15
JOBS := $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)

# The project's own builds treat every warning as an error (MD_WERROR) and
# build the tests (MD_TESTS).
CMAKE_OPTS := -DMD_WERROR=ON -DMD_TESTS=ON

.PHONY: all test asan fuzz demo bench deb clean

# A build tree is configured again when this file changes, so that an option
# added here reaches trees configured before it; CMake leaves an unchanged
# cache untouched, hence the touch.
all: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/CMakeCache.txt: Makefile
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release $(CMAKE_OPTS)
	@touch $@

$(ASAN)/CMakeCache.txt: Makefile
	cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DMD_SANITIZE=ON $(CMAKE_OPTS)
	@touch $@

asan: $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)

$(FUZZ)/CMakeCache.txt: Makefile
	cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMD_FUZZ=ON $(CMAKE_OPTS) \
	  -DCMAKE_CXX_COMPILER=clang++
	@touch $@

# A short run of every fuzz target, from the committed seeds (copied: the fuzzer
# adds to its corpus); a crash or sanitizer report fails it.
fuzz: $(FUZZ)/CMakeCache.txt
	cmake --build $(FUZZ) -j $(JOBS) --target fuzzers
	@set -e; cd $(FUZZ); for f in $$(find fuzz -maxdepth 1 -type f -executable -name 'fuzz_*' | sort); do \
	  name=$${f#fuzz/fuzz_}; corpus=$$PWD/corpus/$$name; mkdir -p $$corpus; \
	  cp $(CURDIR)/fuzz/corpus/$$name/* $$corpus/ 2>/dev/null || true; \
	  echo "fuzzing $$f for $(FUZZ_SECONDS) s"; \
	  "$$f" $$corpus -max_total_time=$(FUZZ_SECONDS) >"$$f.log" 2>&1 || { tail -40 "$$f.log"; exit 1; }; \
	done

# The sanitized run leaves out the tmux tests: they drive the release binaries.
test:
	tools/deps.sh test
	$(MAKE) all asan
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) -LE e2e
	$(MAKE) fuzz
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Only the two programs the demo runs, not the tests and benchmarks.
DEMO_PROGRAMS := mdstation mdsim

demo:
	tools/deps.sh demo
	$(MAKE) $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_PROGRAMS)
	tests/e2e/demo.sh $(BUILD)

# The Debian package, beside the build: build/mdstation_VERSION_ARCH.deb,
# made by dpkg-buildpackage and debhelper in a copy of the tree (tools/deb.sh).
deb:
	DEB_BUILD_OPTIONS=parallel=$(JOBS) tools/deb.sh $(BUILD)

# Each script records its figures in FIGURES (bench/figures.py); a script
# that fails does not stop the others, and the table of all the figures
# beside their goals comes last.
FIGURES := $(abspath $(BUILD))/bench-figures.jsonl

bench: all
	@rm -f $(FIGURES)
	-$(BUILD)/md_bench
	@for s in bench/*.py; do \
	  [ "$$s" = bench/figures.py ] && continue; \
	  [ -f "$$s" ] && MD_BENCH_FIGURES=$(FIGURES) python3 "$$s" $(BUILD) || true; \
	done
	@python3 bench/figures.py $(FIGURES)

clean:
	rm -rf $(BUILD) $(ASAN)
