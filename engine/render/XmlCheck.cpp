/*
 * Checks XML in one forward pass over the text, without building a tree. CheckXml hands the text
 * to a scanner: Document walks the top level, Element matches start and end tags, and StartTag
 * reads the attributes. They share one cursor, moved through Advance so that the line count stays
 * in step. The first failure sets the message and passes false up to CheckXml, and the line the
 * cursor has reached is the one reported.
 */
#include "engine/render/XmlCheck.h"

#include <cctype>
#include <vector>

namespace engine {

namespace {

class XmlScanner {
public:
    explicit XmlScanner(const std::string& text) : s(text) {}

    // The parameters hide the members of the same names, hence `this->`. Both are written on
    // success too: the last line reached and an empty problem.
    bool Check(int& line, std::string& problem) {
        bool ok = Document();
        line = this->line;
        problem = this->problem;
        return ok;
    }

private:
    bool Fail(const std::string& why) {
        problem = why;
        return false;
    }
    bool AtEnd() const { return at >= s.size(); }
    bool Starts(const char* prefix) const { return s.compare(at, std::char_traits<char>::length(prefix), prefix) == 0; }
    // Stops at the end of the text, so `at` never passes s.size(). Starts depends on that, because
    // compare throws for a position beyond the size.
    void Advance(std::size_t n) {
        for (std::size_t i = 0; i < n && at < s.size(); ++i, ++at)
            if (s[at] == '\n') ++line;
    }
    void SkipSpace() {
        while (!AtEnd() && std::isspace(static_cast<unsigned char>(s[at]))) Advance(1);
    }
    // Up to and past `end`; false when the text ends first.
    bool SkipPast(const char* end, const char* what) {
        const std::size_t found = s.find(end, at);
        if (found == std::string::npos) {
            // Moving to the end first makes the reported line the last of the text, not the one
            // where the construct opened.
            Advance(s.size() - at);
            return Fail(std::string("unclosed ") + what);
        }
        Advance(found - at + std::char_traits<char>::length(end));
        return true;
    }
    // Bytes from 0x80 up count as letters, so UTF-8 names pass without being decoded.
    static bool NameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; }
    static bool NameChar(unsigned char c) { return NameStart(c) || std::isdigit(c) || c == '-' || c == '.'; }
    // Sets no problem when it fails; the caller words the message, knowing which name it expected.
    bool Name(std::string& out) {
        if (AtEnd() || !NameStart(static_cast<unsigned char>(s[at]))) return false;
        const std::size_t start = at;
        while (!AtEnd() && NameChar(static_cast<unsigned char>(s[at]))) Advance(1);
        out = s.substr(start, at - start);
        return true;
    }
    // "&name;", "&#10;" or "&#x0a;" at `at`.
    bool Reference() {
        const std::size_t semi = s.find(';', at);
        // For "&amp;" the distance is 4. The cap of 32 keeps a stray '&' from pairing with a ';'
        // far along in the text.
        if (semi == std::string::npos || semi == at + 1 || semi - at > 32) return Fail("a bare '&' (write &amp;)");
        for (std::size_t i = at + 1; i < semi; ++i)
            if (!NameChar(static_cast<unsigned char>(s[i])) && s[i] != '#') return Fail("a bare '&' (write &amp;)");
        Advance(semi - at + 1);
        return true;
    }
    // Comments, processing instructions and a doctype, allowed around and between elements.
    bool Misc(bool& took) {
        took = true;
        if (Starts("<!--")) return SkipPast("-->", "comment");
        if (Starts("<?")) return SkipPast("?>", "processing instruction");
        if (Starts("<!DOCTYPE")) {
            // An internal subset in brackets may hold '>'.
            int depth = 0;
            while (!AtEnd()) {
                const char c = s[at];
                Advance(1);
                // In `<!DOCTYPE svg [<!ENTITY a "b">]>` the first '>' comes at depth 1 and is
                // passed over; the second, back at depth 0, ends the doctype.
                if (c == '[') ++depth;
                else if (c == ']') --depth;
                else if (c == '>' && depth <= 0) return true;
            }
            return Fail("unclosed doctype");
        }
        // True with `took` false means nothing matched and nothing is wrong: the cursor has not
        // moved and the caller tries something else.
        took = false;
        return true;
    }
    bool Document() {
        if (Starts("\xEF\xBB\xBF")) Advance(3);
        bool root = false;
        for (;;) {
            SkipSpace();
            if (AtEnd()) break;
            bool took = false;
            if (!Misc(took)) return false;
            if (took) continue;
            if (s[at] != '<') return Fail(root ? "text after the root element" : "text before the root element");
            if (root) return Fail("a second root element");
            if (!Element()) return false;
            root = true;
        }
        return root ? true : Fail("no element");
    }
    // The elements from a start tag at `at` to its end tag, without recursion (a deep file
    // cannot exhaust the stack).
    bool Element() {
        // Names of the elements still open, innermost last. For `<a><b/></a>`, a is pushed, b is
        // never pushed, and `</a>` pops a, which ends the loop.
        std::vector<std::string> open;
        do {
            if (Starts("</")) {
                Advance(2);
                std::string name;
                if (!Name(name)) return Fail("a bad end tag");
                if (open.empty()) return Fail("</" + name + "> closes nothing");
                SkipSpace();
                if (AtEnd() || s[at] != '>') return Fail("end tag </" + name + " is not closed");
                Advance(1);
                if (name != open.back()) return Fail("</" + name + "> closes <" + open.back() + ">");
                open.pop_back();
            } else if (Starts("<![CDATA[")) {
                if (!SkipPast("]]>", "CDATA section")) return false;
            } else if (Starts("<!--") || Starts("<?")) {
                // A doctype is not tested for here, so one inside an element reaches StartTag and
                // fails on its '!'.
                bool took = false;
                if (!Misc(took)) return false;
            } else if (s[at] == '<') {
                bool empty = false;
                std::string name;
                if (!StartTag(name, empty)) return false;
                if (!empty) open.push_back(name);
            } else if (s[at] == '&') {
                if (!Reference()) return false;
            } else {
                Advance(1);
            }
            // Also keeps s[at] in range at the top of the next pass. Once nothing is open the loop
            // ends, and reaching the end of the text is then fine.
            if (!open.empty() && AtEnd()) return Fail("the file ends inside <" + open.back() + "> (cut short?)");
        } while (!open.empty());
        return true;
    }
    bool StartTag(std::string& name, bool& empty) {
        Advance(1);
        if (!Name(name)) return Fail("a bad tag name after '<'");
        std::vector<std::string> attributes;
        for (;;) {
            // Remembered to tell whether any space was skipped: in `<a b="1"c="2">` the cursor has
            // not moved when c is reached, which is a fault. The two tag endings are tested first
            // because they need no space.
            const std::size_t before = at;
            SkipSpace();
            if (AtEnd()) return Fail("tag <" + name + " is not closed (cut short?)");
            if (s[at] == '>') {
                Advance(1);
                return true;
            }
            if (Starts("/>")) {
                Advance(2);
                empty = true;
                return true;
            }
            if (at == before) return Fail("no space before an attribute of <" + name + ">");
            std::string attribute;
            if (!Name(attribute)) return Fail("a bad attribute in <" + name + ">");
            for (const std::string& a : attributes)
                if (a == attribute) return Fail("attribute " + attribute + " twice in <" + name + ">");
            attributes.push_back(attribute);
            SkipSpace();
            if (AtEnd() || s[at] != '=') return Fail("attribute " + attribute + " of <" + name + "> has no value");
            Advance(1);
            SkipSpace();
            if (AtEnd() || (s[at] != '"' && s[at] != '\'')) return Fail("attribute " + attribute + " of <" + name + "> is not quoted");
            const char quote = s[at];
            Advance(1);
            // Only the quote that opened the value ends it, so the other kind may appear inside.
            while (!AtEnd() && s[at] != quote) {
                if (s[at] == '<') return Fail("'<' inside attribute " + attribute + " of <" + name + ">");
                if (s[at] == '&') {
                    if (!Reference()) return false;
                } else {
                    Advance(1);
                }
            }
            if (AtEnd()) return Fail("attribute " + attribute + " of <" + name + "> is not closed (cut short?)");
            Advance(1);
        }
    }

    // Borrowed, not copied: the text must outlive the scanner.
    const std::string& s;
    std::size_t at = 0;
    int line = 1;
    std::string problem;
};

}  // namespace

bool CheckXml(const std::string& text, int& line, std::string& problem) {
    return XmlScanner(text).Check(line, problem);
}

}  // namespace engine
