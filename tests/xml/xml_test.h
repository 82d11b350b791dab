/*
 * Shared fixture for the XML tests, which turns text into documents, documents back into text, and
 * node lists into short strings that can be compared. Parse and Save go through in-memory streams;
 * Body and Canonical build on the same path. Doc and Node own what they hold, while a pointer from
 * GetRoot or GetChild belongs to the tree.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tessel/xml.h>

#include "support/fake_streams.h"
#include "support/library_test.h"

namespace tessel::test {

using Doc = std::unique_ptr<ICA_XMLDoc>;
using Node = std::unique_ptr<ICA_XMLNode>;
using Texts = std::vector<std::string>;

class XmlTest : public LibraryTest {
protected:
    static CCA_XMLFactory& Factory() { return *Context().GetXMLFactory(); }

    // Returns null if the parse fails. The reader is gone on return, so later loading works on the
    // tree in memory.
    static Doc Parse(const std::string& text, int loadChildren = 1) {
        FakeReader reader(ToBytes(text));
        return Doc(Factory().ParseXMLDoc(&reader, loadChildren));
    }

    static ICA_XMLNode* New(const char* name) { return Factory().CreateXMLNode(name); }

    // Takes root over from its present owner, even out of another document.
    static Doc DocumentOf(ICA_XMLNode* root) {
        Doc document(Factory().CreateXMLDoc());
        document->SetRoot(root);
        return document;
    }

    static std::string Written(const FakeWriter& writer) {
        return {writer.bytes.begin(), writer.bytes.end()};
    }

    static std::string Save(const Doc& document, const char* encoding = "UTF-8") {
        FakeWriter writer;
        EXPECT_TRUE(Factory().SaveXMLDoc(document.get(), &writer, encoding));
        return Written(writer);
    }

    // What is saved between the declaration and the final line feed.
    static std::string Body(const Doc& document) {
        const std::string text = Save(document);
        // For a declaration, a line feed, an empty r and a final line feed, this leaves just the
        // element.
        const std::size_t start = text.find('\n') + 1;
        return text.substr(start, text.size() - start - 1);
    }

    static std::string Canonical(const Doc& document) {
        FakeWriter writer;
        EXPECT_TRUE(Factory().SaveXMLDocCanonical(document.get(), &writer));
        return Written(writer);
    }

    // The wrapper belongs to the caller, not to the tree, and is null if nothing matches.
    static Node Select(const Doc& document, const char* xpath, int index = 0) {
        int count = 0;
        return Node(document->GetRoot()->SelectNode(xpath, &count, index));
    }

    // The names of the listed children, joined.
    static std::string Listed(ICA_XMLNode* parent) {
        std::string names;
        for (int i = 0; i < parent->GetChildCount(); ++i)
            names += static_cast<const char*>(parent->GetChild(i)->GetName());
        return names;
    }

    static std::string Repeat(const std::string& text, int count) {
        std::string repeated;
        while (count-- > 0)
            repeated += text;
        return repeated;
    }

    static std::string StandardErrorOf(const std::function<void()>& work) {
        // gtest allows one capture at a time, so work must not start another.
        testing::internal::CaptureStderr();
        work();
        return testing::internal::GetCapturedStderr();
    }
};

}  // namespace tessel::test
