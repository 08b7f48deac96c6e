# Builds the engine alone through CMake (release, no tests) and leaves it in this folder as
# $(EXE), the way distributed testing frameworks such as OpenBench build an engine:
#     make -j EXE=<name> CXX=<compiler>
# The CMake build of everything, the tests included, is the README's.
EXE ?= velkaro
BUILD_DIR ?= build-make

.PHONY: all clean $(EXE)

all: $(EXE)

# The leading + hands make's job slots on to the build CMake drives.
$(EXE):
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CXX) -DVELKARO_TESTS=OFF
	+cmake --build $(BUILD_DIR) --target velkaro
	cp $(BUILD_DIR)/velkaro $(EXE)

clean:
	rm -rf $(BUILD_DIR) $(EXE)
