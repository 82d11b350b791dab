#include "xml/save.h"

#include <libxml/c14n.h>
#include <libxml/xmlIO.h>

#include "xml/allocation.h"
#include "xml/namespaces.h"
#include "xml/parse.h"

namespace tessel::xml {
namespace {

int OnWrite(void* writer, const char* text, int size) {
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text),
                          static_cast<std::size_t>(size));
    return Write(*static_cast<ICA_StreamWriter*>(writer), bytes) ? size : -1;
}

// Null for an encoding that is not known.
xmlOutputBuffer* OpenOutput(ICA_StreamWriter& writer, const char* encoding) {
    xmlCharEncodingHandler* encoder = encoding ? xmlFindCharEncodingHandler(encoding) : nullptr;
    if (encoding && !encoder)
        return nullptr;
    xmlOutputBuffer* output = xmlOutputBufferCreateIO(OnWrite, nullptr, &writer, encoder);
    if (!output && encoder)
        xmlCharEncCloseFunc(encoder);
    return output;
}

// libxml2's functions that dump to memory return the text so far when they fail on the way. Only
// closing an output buffer tells, which `saveAndClose` does.
WriterPtr Collect(const Store& store, const char* encoding, auto saveAndClose) {
    WriterPtr text(ICA_StreamWriter::CreateMemoryStreamWriter());
    if (!text || !DeclareLooseNamespaces(store))
        return nullptr;
    const AllocationWatch watch;
    xmlOutputBuffer* output = OpenOutput(*text, encoding);
    if (!output || !saveAndClose(output) || watch.Failed() || text->GetSize() == 0)
        return nullptr;
    return text;
}

WriterPtr Canonicalise(const Store& store) {
    return Collect(store, nullptr, [&](xmlOutputBuffer* output) {
        constexpr int kWithComments = 0;
        const int saved = xmlC14NDocSaveTo(store.Document(), nullptr, XML_C14N_1_0, nullptr,
                                           kWithComments, output);
        return xmlOutputBufferClose(output) >= 0 && saved >= 0;
    });
}

}  // namespace

WriterPtr Serialise(const Store& store, const char* encoding) {
    if (!encoding || *encoding == 0)
        encoding = FromXml(store.Document()->encoding);
    return Collect(store, encoding, [&](xmlOutputBuffer* output) {
        return xmlSaveFileTo(output, store.Document(), encoding) >= 0;
    });
}

WriterPtr SerialiseCanonical(const Store& store) {
    const xmlDtd* dtd = store.Document()->intSubset;
    if (!dtd || (!dtd->entities && !dtd->attributes))
        return Canonicalise(store);

    // The canonical form has no DTD, so what that declares is first written out in a copy.
    const WriterPtr text = Serialise(store, "UTF-8");
    const ReaderPtr reader = text ? DetachToReader(*text) : nullptr;
    const Store::Ptr expanded = reader ? ParseExpanded(*reader) : nullptr;
    return expanded ? Canonicalise(*expanded) : nullptr;
}

}  // namespace tessel::xml
