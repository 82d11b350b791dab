/*
 * Times XML parsing, saving and tree building. Parsing and saving run against libxml2 on the same
 * generated page of about 20 MB, which the bodies build before timing starts. The libxml2 side
 * holds a PlainAllocator for the whole body, and both sides go through TimeOnWarmHeap, so that
 * they meet the heap in a like state. The appending case has no libxml2 side: it compares one
 * large tree with ten small ones.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <libxml/parser.h>
#include <malloc.h>

#include <tessel/context.h>
#include <tessel/xml.h>

#include "support/harness.h"

namespace tessel::bench {
namespace {

using Doc = std::unique_ptr<ICA_XMLDoc>;
using PlainDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

CCA_XMLFactory& Factory() {
    return *CCA_Context::Get()->GetXMLFactory();
}

// Takes libxml2 off the memory manager for a scope, so that a yardstick does not pay for it.
class PlainAllocator {
public:
    // A block must be freed by the counterpart of the function that allocated it, so a document
    // made under this object has to be freed before the destructor puts the old functions back.
    PlainAllocator() {
        xmlMemGet(&m_release, &m_allocate, &m_reallocate, &m_duplicate);
        xmlMemSetup(std::free, std::malloc, std::realloc, strdup);
    }
    ~PlainAllocator() { xmlMemSetup(m_release, m_allocate, m_reallocate, m_duplicate); }

private:
    xmlFreeFunc m_release = nullptr;
    xmlMallocFunc m_allocate = nullptr;
    xmlReallocFunc m_reallocate = nullptr;
    xmlStrdupFunc m_duplicate = nullptr;
};

std::string PageText() {
    constexpr std::size_t kSize = 20'000'000;
    std::string text =
        R"(<?xml version="1.0" encoding="UTF-8"?><ofd:Page xmlns:ofd="urn:ofd"><ofd:Layer>)";
    // The number makes the records differ. The loop ends with the first record that reaches kSize,
    // so the body overshoots by less than one record.
    for (int id = 0; text.size() < kSize; ++id) {
        const std::string number = std::to_string(id);
        text += R"(<ofd:TextObject ID=")" + number + R"(" Boundary="31.7 )" + number +
                R"( 146.5 4.2" Font="3" Size="3.7"><ofd:FillColor Value="0 0 0"/>)"
                R"(<ofd:TextCode X="0" Y="3.2" DeltaX="g 11 3.7">版式文档 and some text)"
                "</ofd:TextCode></ofd:TextObject>\n"
                R"(<ofd:PathObject Boundary="10 20 190 0.5" LineWidth="0.25"><ofd:AbbreviatedData>)"
                "M 0 0.25 L 190 0.25 C</ofd:AbbreviatedData></ofd:PathObject>\n";
    }
    return text + "</ofd:Layer></ofd:Page>";
}

Doc Parse(std::string& text, int loadChildren) {
    const std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateMemoryStreamReader(
        reinterpret_cast<unsigned char*>(text.data()), static_cast<unsigned int>(text.size())));
    Doc document(Factory().ParseXMLDoc(reader.get(), loadChildren));
    Require(document != nullptr, "parsing");
    return document;
}

PlainDoc ParsePlainly(const std::string& text) {
    PlainDoc document(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                    XML_PARSE_RECOVER),
                      xmlFreeDoc);
    Require(document != nullptr, "xmlReadMemory");
    return document;
}

// Much of the work is allocating, whose speed depends on what earlier runs left of the heap. So
// each side is timed on what runs of its own left, and over several, as fast and slow ones
// alternate.
void TimeOnWarmHeap(benchmark::State& state, auto work) {
    constexpr int kRuns = 4;
    malloc_trim(0);
    work();
    // One pass counts as four iterations, so the reported time is still that of a single run.
    // Timing starts at the first call here, which leaves the warming run out.
    while (state.KeepRunningBatch(kRuns)) {
        for (int run = 0; run < kRuns; ++run)
            work();
    }
}

// Both sides of the parsing cases include freeing the document.
Body Parsing(int loadChildren) {
    return [=](benchmark::State& state) {
        std::string text = PageText();
        // The returned document is a temporary, so it is freed inside the timed call.
        TimeOnWarmHeap(state, [&] { Parse(text, loadChildren); });
    };
}

void ParsingPlainly(benchmark::State& state) {
    const PlainAllocator allocator;
    const std::string text = PageText();
    TimeOnWarmHeap(state, [&] { ParsePlainly(text); });
}

void Saving(benchmark::State& state) {
    std::string text = PageText();
    const Doc document = Parse(text, 0);
    TimeOnWarmHeap(state, [&] {
        const std::unique_ptr<ICA_StreamWriter> writer(
            ICA_StreamWriter::CreateMemoryStreamWriter());
        Require(Factory().SaveXMLDoc(document.get(), writer.get(), "UTF-8"), "saving");
    });
}

void SavingPlainly(benchmark::State& state) {
    const PlainAllocator allocator;
    // Declared after the allocator, hence freed before the old functions return.
    const PlainDoc document = ParsePlainly(PageText());
    TimeOnWarmHeap(state, [&] {
        xmlChar* text = nullptr;
        int size = 0;
        // Allocates the text, which the caller has to free. The size stays 0 on failure.
        xmlDocDumpFormatMemoryEnc(document.get(), &text, &size, "UTF-8", 0);
        Require(size > 0, "xmlDocDumpFormatMemoryEnc");
        xmlFree(text);
    });
}

void AppendWalkAndDelete(int children) {
    const Doc document(Factory().CreateXMLDoc());
    // Nothing here deletes the nodes: they are left to the document, whose release at the end of
    // the scope is timed too.
    ICA_XMLNode* root = Factory().CreateXMLNode("Layer");
    document->SetRoot(root);
    for (int i = 0; i < children; ++i)
        root->AppendChild(Factory().CreateXMLNode("TextObject"));
    // Walking by index would expose a GetChild that counts from the first child on every call.
    for (int i = 0; i < children; ++i)
        Require(root->GetChild(i)->GetName() == "TextObject", "walking");
}

Body Appending(int children, int times) {
    return [=](benchmark::State& state) {
        for (auto _ : state) {
            for (int i = 0; i < times; ++i)
                AppendWalkAndDelete(children);
        }
    };
}

}  // namespace

void RegisterCases() {
    // The heap keeps its pages. Faulting them in again would add much the same time to both sides,
    // and hide the difference.
    mallopt(M_TRIM_THRESHOLD, -1);
    // Large blocks would otherwise get mappings of their own, which go back to the system when
    // freed, whatever the trim threshold is.
    mallopt(M_MMAP_MAX, 0);

    Compare("xml/parse", 1.15, Parsing(0), ParsingPlainly);
    Compare("xml/parse_and_load", 1.5, Parsing(1), ParsingPlainly);
    Compare("xml/save", 1.15, Saving, SavingPlainly);
    // Both sides append 100,000 children. Linear growth gives a ratio near 1; quadratic growth
    // would give 100,000 squared over ten times 10,000 squared, which is 10.
    Compare("xml/append_is_linear", 2, Appending(100'000, 1), Appending(10'000, 10));
}

}  // namespace tessel::bench
