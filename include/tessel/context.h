/// @file
/// The library context, which owns the shared services.
#pragma once

#include <tessel/base.h>

class CCA_CodecFactory;
class CCA_FontMgr;
class CCA_XMLFactory;
class CCA_ZipFactory;
class ICA_FontEngine;
class ICA_FontMapper;

/// The process-wide context. Create it before any other call into the library and destroy it last.
///
/// Create(), Destroy() and the setters must not run at the same time as any other call. The
/// services belong to the context; a getter gives null when its service could not be made.
class TESSEL_API CCA_Context {
public:
    /// Installs the default memory manager, makes the services and sets the process locale to the
    /// user's. Call it once, or again after Destroy().
    static void Create();
    /// Releases the services and the memory manager. Does nothing without a context.
    static void Destroy();
    /// The context; null before Create() and after Destroy().
    static CCA_Context* Get();

    CCA_Context(const CCA_Context&) = delete;
    CCA_Context& operator=(const CCA_Context&) = delete;

    /// The engine that opens font faces.
    ICA_FontEngine* GetFontEngine() const { return m_fontEngine; }
    /// The mapper from family names to installed fonts.
    ICA_FontMapper* GetFontMapper() { return m_fontMapper; }
    /// The cache of font faces.
    CCA_FontMgr* GetFontMgr() const { return m_fontMgr; }
    /// The maker of compression and image codecs.
    CCA_CodecFactory* GetCodecFactory() const { return m_codecFactory; }
    /// The maker of ZIP parsers, creators and folders.
    CCA_ZipFactory* GetZipFactory() const { return m_zipFactory; }
    /// The maker of XML documents.
    CCA_XMLFactory* GetXMLFactory() const { return m_xmlFactory; }

    /// Deletes the font engine and takes over `engine`, which may be null. No face may be open:
    /// once fonts have been used, replace the mapper and the manager first.
    void SetFontEngine(ICA_FontEngine* engine);
    /// Deletes the font mapper, with the fonts that it gave out, and takes over `mapper`, which may
    /// be null.
    void SetFontMapper(ICA_FontMapper* mapper);
    /// Deletes the font manager and takes over `manager`, which may be null. No font may still use
    /// the old one: once the mapper has given out a font of its own, replace the mapper first.
    void SetFontMgr(CCA_FontMgr* manager);

protected:
    /// Installs the default memory manager and leaves every service empty.
    CCA_Context();
    /// Releases the services, then the memory manager.
    ~CCA_Context();

    /// Makes the font engine, which must not exist yet.
    void InitFontEngine();
    /// Makes the font mapper, which must not exist yet.
    void InitFontMapper();
    /// Makes the font manager, which must not exist yet.
    void InitFontMgr();
    /// Makes the codec factory, which must not exist yet.
    void InitCodecFactory();
    /// Makes the ZIP factory, which must not exist yet.
    void InitZipFactory();
    /// Makes the XML factory, which must not exist yet, and so sets libxml2 up.
    void InitXMLFactory();

private:
    static CCA_Context* s_instance;

    ICA_FontEngine* m_fontEngine = nullptr;
    ICA_FontMapper* m_fontMapper = nullptr;
    CCA_FontMgr* m_fontMgr = nullptr;
    CCA_CodecFactory* m_codecFactory = nullptr;
    CCA_ZipFactory* m_zipFactory = nullptr;
    CCA_XMLFactory* m_xmlFactory = nullptr;
};

/// A piece of work that one client module hands to another. The library only declares it.
class TESSEL_API ICA_ImmediateTask {
public:
    virtual ~ICA_ImmediateTask();
    /// Called before the work; does nothing by default.
    virtual void OnTaskBegin();
    /// Called after the work; does nothing by default.
    virtual void OnTaskEnd();
    /// Does the work.
    virtual void Run() = 0;
};
