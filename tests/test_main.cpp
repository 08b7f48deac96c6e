#include <gtest/gtest.h>

#include "protocol/protocol.h"
#include "test_engine.h"

Engine& test_engine() {
    static Engine engine;
    return engine;
}

// Every test binary starts from a fully initialised engine, as the program does.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    init_engine(test_engine());
    return RUN_ALL_TESTS();
}
