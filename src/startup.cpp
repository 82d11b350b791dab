// Start-up and shut-down of the context: the only file that knows every service.

#include <clocale>
#include <utility>

#include <tessel/codec_factory.h>
#include <tessel/context.h>
#include <tessel/memory.h>

void CCA_Context::Create() {
    s_instance = new CCA_Context;
    s_instance->InitCodecFactory();
    std::setlocale(LC_ALL, "");
}

void CCA_Context::Destroy() {
    // The services still find the context through Get() while they are being released.
    delete s_instance;
    s_instance = nullptr;
}

CCA_Context::CCA_Context() {
    CA_CreateDefaultMemoryMgr();
}

CCA_Context::~CCA_Context() {
    delete std::exchange(m_codecFactory, nullptr);
    CA_DestroyMemoryMgr();
}

void CCA_Context::InitCodecFactory() {
    m_codecFactory = new CCA_CodecFactory;
}
