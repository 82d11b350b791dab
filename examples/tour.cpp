#include <cstdio>

#include <tessel/tessel.h>

int main() {
    CCA_Context::Create();
    std::puts(CCA_StringConverter::unicode_to_local(u"版式文档"));
    CCA_Context::Destroy();
}
