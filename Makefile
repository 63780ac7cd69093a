# Thin wrapper over CMake: `make`, `make test`, `make demo`, `make bench`.
BUILD := build
ASAN := build-asan
JOBS := $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)

.PHONY: all test asan demo bench clean

all: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

$(ASAN)/CMakeCache.txt:
	cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DMD_SANITIZE=ON

asan: $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)

# The sanitized run leaves out the tmux tests: they drive the release binaries.
test: all asan
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) -LE e2e
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: all
	tests/e2e/demo.sh $(BUILD)

bench: all
	$(BUILD)/md_bench
	@for s in bench/*.py; do [ -f "$$s" ] && python3 "$$s" $(BUILD) || true; done

clean:
	rm -rf $(BUILD) $(ASAN)
