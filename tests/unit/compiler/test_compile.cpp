// The statement compiler end to end: a source through `vok`, the module read back, and
// each procedure's code as a listing.
#include "compiler_test_util.h"

namespace vok::test {
namespace {

TEST(Compile, Smoke) {
    ScratchDir d;
    d.write("hello.prg", "? \"Hello\"\nx := 5\n? x, x + 1\nDO sub WITH x\n? twice(4)\n\nPROCEDURE sub(a)\n  ? \"in sub\", a\nRETURN\n\nFUNCTION twice(n)\nRETURN n * 2\n");
    RunResult r = run_vok(d.dir(), "hello.prg");
    std::printf("%s\n", r.out.c_str());
    Module m = read_module(d.path("hello.vok"));
    ASSERT_EQ(m.result, 0);
    for (auto& n : m.img.proc_names) std::printf("== %s\n%s", n.c_str(), m.code(n).c_str());
}

}  // namespace
}  // namespace vok::test
