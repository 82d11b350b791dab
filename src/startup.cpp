// Start-up and shut-down of the context: the only file that knows every service.

#include <clocale>
#include <utility>

#include <tessel/codec_factory.h>
#include <tessel/context.h>
#include <tessel/font_engine.h>
#include <tessel/font_mapper.h>
#include <tessel/font_mgr.h>
#include <tessel/log.h>
#include <tessel/memory.h>
#include <tessel/xml.h>
#include <tessel/zip.h>

namespace {

template <class Service>
void Replace(Service*& held, Service* replacement) {
    // The held service is about to be deleted, so setting the same one again would leave a
    // dangling pointer. A null replacement just releases what is held.
    if (replacement == held)
        return;
    delete held;
    held = replacement;
}

}  // namespace

void CCA_Context::Create() {
    // The instance is stored before the first Init step, so that code run by those steps can
    // already find the context.
    s_instance = new CCA_Context;
    s_instance->InitFontEngine();
    CA_QMLog("InitFontEngine");
    s_instance->InitFontMapper();
    CA_QMLog("InitFontMapper");
    s_instance->InitFontMgr();
    CA_QMLog("InitFontMgr");
    s_instance->InitCodecFactory();
    s_instance->InitZipFactory();
    s_instance->InitXMLFactory();
    // The locale belongs to the whole process, not just to the context.
    std::setlocale(LC_ALL, "");
}

void CCA_Context::Destroy() {
    // The services still find the context through Get() while they are being released.
    delete s_instance;
    // A second call deletes null, which does nothing.
    s_instance = nullptr;
}

CCA_Context::CCA_Context() {
    // The memory manager comes before every service and goes after the last one, in the
    // destructor.
    CA_CreateDefaultMemoryMgr();
}

CCA_Context::~CCA_Context() {
    // The mapper's fonts hold faces of the manager, which closes them through the engine.
    SetFontMapper(nullptr);
    SetFontMgr(nullptr);
    SetFontEngine(nullptr);
    // The member is null before the factory's destructor starts, unlike in Replace, where the
    // pointer changes only after the deletion.
    delete std::exchange(m_codecFactory, nullptr);
    delete std::exchange(m_zipFactory, nullptr);
    delete std::exchange(m_xmlFactory, nullptr);
    CA_DestroyMemoryMgr();
}

void CCA_Context::SetFontEngine(ICA_FontEngine* engine) {
    Replace(m_fontEngine, engine);
}

void CCA_Context::SetFontMapper(ICA_FontMapper* mapper) {
    Replace(m_fontMapper, mapper);
}

void CCA_Context::SetFontMgr(CCA_FontMgr* manager) {
    Replace(m_fontMgr, manager);
}

void CCA_Context::InitFontEngine() {
    // The Init steps assign without releasing, so they rely on a new context that holds nothing
    // yet.
    m_fontEngine = ICA_FontEngine::CreateFreetypeEngine();
}

void CCA_Context::InitFontMapper() {
    m_fontMapper = ICA_FontMapper::CreateDefaultFontMapper();
}

void CCA_Context::InitFontMgr() {
    m_fontMgr = new CCA_FontMgr;
}

void CCA_Context::InitCodecFactory() {
    m_codecFactory = new CCA_CodecFactory;
}

void CCA_Context::InitZipFactory() {
    m_zipFactory = new CCA_ZipFactory;
}

void CCA_Context::InitXMLFactory() {
    m_xmlFactory = new CCA_XMLFactory;
}
