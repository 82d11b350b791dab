#include <functional>
#include <utility>

#include "font/font_fixture.h"

namespace tessel::test {
namespace {

// What the log hook is to do when the next context has made its first service.
std::function<void()> onFirstLine;

void Intervene(const char*, ...) {
    if (onFirstLine)
        std::exchange(onFirstLine, nullptr)();
}

class StartUp : public LibraryTest {
protected:
    StartUp() { SetQMLog(Intervene); }
    ~StartUp() override { SetQMLog(nullptr); }

    // Create() installs a manager of its own, so ours has to get in while it runs. The font engine
    // exists by then, and is made again.
    void CreateContext(FailurePlan plan) {
        onFirstLine = [&] {
            memory.Install();
            plan.ApplyTo(memory);
            Context().SetFontEngine(ICA_FontEngine::CreateFreetypeEngine());
        };
        CCA_Context::Create();
    }

    static bool HasEveryService() {
        CCA_Context& context = Context();
        return context.GetFontEngine() && context.GetFontMapper() && context.GetFontMgr() &&
               context.GetCodecFactory() && context.GetZipFactory() && context.GetXMLFactory();
    }

    static void ExpectFontsToWorkOrFail() {
        CCA_Font standard;
        EXPECT_EQ(standard.LoadFont(u"Courier", nullptr, CA_FontCharset_Default, 400, 0) != 0,
                  Context().GetFontEngine() && Context().GetFontMgr());
        CCA_Font installed;
        if (installed.LoadFont(u"Liberation Sans", nullptr, CA_FontCharset_Default, 400, 0)) {
            EXPECT_EQ(installed.GetPostscriptName(), "LiberationSans");
        }
    }

    // These are among the encodings that libxml2 sets up as it starts.
    static void ExpectXmlToWork(CCA_XMLFactory& factory) {
        const std::pair<std::string, std::string> cases[] = {
            {"UTF-8", "é"}, {"ISO-8859-1", "\xE9"}, {"US-ASCII", "&#233;"}};
        for (const auto& [encoding, letter] : cases) {
            const Bytes text = ToBytes("<?xml version=\"1.0\" encoding=\"" + encoding +
                                       "\"?>\n<a>" + letter + "</a>\n");
            FakeReader in(text);
            FakeWriter out;
            const std::unique_ptr<ICA_XMLDoc> document(factory.ParseXMLDoc(&in, 1));
            EXPECT_TRUE(document && factory.SaveXMLDoc(document.get(), &out, nullptr));
            EXPECT_EQ(out.bytes, text);
        }
    }
};

TEST_F(StartUp, LeavesEachServiceWorkingOrMissingWhenMemoryRunsOut) {
    const PrivateFonts fonts({"liberation2/LiberationSans-Regular.ttf", "dejavu/DejaVuSans.ttf"});
    SweepFailures([&](FailurePlan plan) {
        DestroyContext();
        CreateContext(plan);
        const bool metFailure = memory.StopFailing();
        ExpectFontsToWorkOrFail();
        if (CCA_XMLFactory* factory = Context().GetXMLFactory())
            ExpectXmlToWork(*factory);
        return RunOutcome{HasEveryService(), metFailure};
    });
}

}  // namespace
}  // namespace tessel::test
