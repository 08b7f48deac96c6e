// The bench signature: the node total of the tool's fixed positions at the default depth.
// Any change that alters what the search visits shows here at once; a change meant to alter
// it updates the figure.
#include <gtest/gtest.h>

#include "tool_run.h"

TEST(Bench, NodeSignatureAtDefaultDepth) {
    const ToolRun r = run_tool("bench");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(nodes_searched(r.out), 1081983) << r.out;
}
