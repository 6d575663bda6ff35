/*
 * Wraps a Xerces-C DOM tree behind the engine's XML document, element and attribute interfaces.
 * XercesCore starts Xerces, builds one shared parser locked down against external loading, and
 * registers itself in g_core. File documents parse with that parser, and in-memory documents build
 * a parser of their own. Each parsed tree is adopted by its document and mirrored by a tree of
 * element and attribute wrappers built without recursion. Edits go through the wrappers into the
 * DOM, and output comes either from the Xerces serializer (saveToFile, serialize) or from text the
 * wrappers assemble (enCode). initialize must run before any decode or create, and release comes
 * last.
 */
#include "engine/writers/xml/xercesdom.h"

#include "engine/layout/fileutil.h"

#include "engine/layout/utf8.h"

#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>

using namespace xercesc;

namespace {

// --- text conversion ---------------------------------------------------------

std::string FromX(const XMLCh* text)
{
    // A new translator on every call keeps no state between calls, and the returned string belongs
    // to the caller.
    XMLStringTranslate translate("UTF-8");
    return translate.translate(text);
}

// Drops what XML 1.0 cannot hold: control characters, U+FFFE, U+FFFF and
// surrogates that are not part of a pair.
void DropNonXmlChars(std::u16string& text)
{
    // Built into a fresh string and swapped in at the end, so removed units never shift the
    // indexes still to be read.
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A high surrogate is copied only together with the low surrogate that follows it, and i
        // skips past that partner. A high surrogate standing alone is dropped by the continue.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                out.push_back(c);
                out.push_back(text[++i]);
            }
            continue;
        }
        // A low surrogate reaching here has no high surrogate in front of it, because paired ones
        // were consumed above.
        if (c >= 0xDC00 && c <= 0xDFFF)
            continue;
        if (IsXmlChar(c))
            out.push_back(c);
    }
    text.swap(out);
}

// UTF-16 for Xerces: the text XMLStringTranslate gives (each malformed
// sequence one U+FFFD, what XML cannot hold left out), made directly,
// without a transcoder for every string written.
std::u16string ToX(std::wstring_view wide)
{
    return utf8::WideToUtf16(wide, IsXmlChar);
}

std::u16string ToX(const std::string& utf8Text)
{
    // Pure ASCII needs no decoding, so each byte maps straight to one UTF-16 unit. Any byte of
    // 0x80 or above sends the whole text through the wide conversion instead.
    const bool ascii = std::all_of(utf8Text.begin(), utf8Text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii)
        return ToX(std::wstring_view(utf8::ToWide(utf8Text)));
    std::u16string out;
    out.reserve(utf8Text.size());
    for (char c : utf8Text) {
        // The same IsXmlChar filter as the wide path, so both paths drop the same characters.
        if (IsXmlChar(static_cast<char32_t>(c)))
            out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

std::u16string ToX(const std::wstring& wide)
{
    return ToX(std::wstring_view(wide));
}

bool HasSpecialChars(const std::string& text)
{
    return text.find_first_of("<>&'\"") != std::string::npos;
}

// A CDATA section cannot hold "]]>": it is split over two sections.
std::string CData(const std::string& text)
{
    std::string out = "<![CDATA[";
    std::size_t start = 0;
    // Each match is cut after its "]]", so the ">" opens the next section. For "a]]>b": p=1, "a]]"
    // is appended, then "]]><![CDATA[", start=3, then ">b". The result is
    // <![CDATA[a]]]]><![CDATA[>b]]>.
    for (std::size_t p = text.find("]]>"); p != std::string::npos; p = text.find("]]>", start)) {
        out.append(text, start, p + 2 - start);
        out += "]]><![CDATA[";
        start = p + 2;
    }
    out.append(text, start, std::string::npos);
    out += "]]>";
    return out;
}

// --- files -------------------------------------------------------------------

// Settings every parser of the layer shares: nothing outside the text being
// parsed is ever read (no external DTD or entity, no network), and entity
// expansion is bounded (our files use no entities beyond the predefined ones,
// which do not count).
void ConfigureSafeParsing(XercesDOMParser& parser, SecurityManager* security)
{
    // Must be set on the manager before the manager is given to the parser below.
    security->setEntityExpansionLimit(10000);
    // With default entity resolution off, together with no external DTD and no schema loading, any
    // reference to outside content fails to parse instead of being fetched.
    parser.setDisableDefaultEntityResolution(true);
    parser.setLoadExternalDTD(false);
    parser.setLoadSchema(false);
    parser.setSecurityManager(security);
}

} // namespace

// --- XMLStringTranslate ------------------------------------------------------

XMLStringTranslate::XMLStringTranslate(const char* encoding)
{
    // Encoding names are ASCII.
    for (const char* p = encoding; p && *p; ++p)
        m_encoding.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    // The encoding name is passed as UTF-16 because the formatter takes XMLCh. Passing this as the
    // target makes every formatted byte arrive through writeChars into m_output.
    m_formatter = std::make_unique<XMLFormatter>(m_encoding.c_str(), this, XMLFormatter::NoEscapes,
                                                 XMLFormatter::UnRep_CharRef);
}

XMLStringTranslate::~XMLStringTranslate() = default;

std::string XMLStringTranslate::translate(const XMLCh* text)
{
    // Cleared first because writeChars only appends. Without this, the output of the previous call
    // would lead this one.
    m_output.clear();
    if (!text || !*text)
        return std::string();
    try {
        m_formatter->formatBuf(text, XMLString::stringLen(text), XMLFormatter::NoEscapes,
                               XMLFormatter::UnRep_CharRef);
    } catch (...) {
        m_output.clear();
    }
    return m_output;
}

std::string XMLStringTranslate::translate(const wchar_t* text)
{
    if (!text || !*text)
        return std::string();
    // Wide goes to UTF-8, then to UTF-16 through the string overload, which also drops what XML
    // cannot hold, and then back to UTF-8. The result is copied because the returned pointer
    // refers to m_buffer.
    const std::u16string x = translate(utf8::FromWide(text));
    return translate(x.c_str());
}

const XMLCh* XMLStringTranslate::translate(const char* text)
{
    return translate(std::string(text ? text : ""));
}

const XMLCh* XMLStringTranslate::translate(const std::string& text)
{
    // The returned pointer refers to m_buffer, so it is valid only until the next
    // translate(char/string) or clearbuffer on this translator.
    clearbuffer();
    if (text.empty())
        return m_buffer.c_str();
    auto decode = [this](const std::string& bytes) {
        TranscodeFromStr decoded(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                 m_formatter->getTranscoder());
        m_buffer.assign(decoded.str(), decoded.length());
    };
    try {
        decode(text);
    } catch (...) {
        // Malformed input: decode again with every bad sequence replaced by
        // U+FFFD, so that one bad byte does not cost the whole text.
        try {
            // Going to wide and back to UTF-8 rewrites the text as well-formed UTF-8, so the
            // second decode should not hit the same fault. If it still throws, the buffer is left
            // empty.
            decode(utf8::FromWide(utf8::ToWide(text)));
        } catch (...) {
            m_buffer.clear();
        }
    }
    // Runs on both the first and the retried result, so every text handed to Xerces holds only
    // characters XML 1.0 allows.
    DropNonXmlChars(m_buffer);
    return m_buffer.c_str();
}

void XMLStringTranslate::clearbuffer()
{
    m_buffer.clear();
}

void XMLStringTranslate::writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                                    XMLFormatter* const)
{
    m_output.append(reinterpret_cast<const char*>(toWrite), count);
}

// --- XercesErrorhandler ------------------------------------------------------

namespace {

void ReportParseError(const char* kind, const SAXParseException& e)
{
    // The system id is the file path for file parses and "XMLdocument" for in-memory parses, so
    // the message names where the text came from.
    std::cerr << kind << " at file \"" << FromX(e.getSystemId()) << "\", line "
              << e.getLineNumber() << ", column " << e.getColumnNumber()
              << "\n   Message: " << FromX(e.getMessage()) << std::endl;
}

} // namespace

// Warnings are neither printed nor flagged, so they never make a parse fail.
void XercesErrorhandler::warning(const SAXParseException&)
{
}

void XercesErrorhandler::error(const SAXParseException& e)
{
    m_sawErrors = true;
    ReportParseError("Error", e);
}

void XercesErrorhandler::fatalError(const SAXParseException& e)
{
    m_sawErrors = true;
    ReportParseError("Fatal Error", e);
}

void XercesErrorhandler::resetErrors()
{
    m_sawErrors = false;
}

// --- XercesCore ----------------------------------------------------------------

namespace {

// The core of the engine's factory that is up; documents made without one
// fail to parse.
XercesCore* g_core = nullptr;

XercesDOMParser* CurrentParser()
{
    // Null when no core exists or its initialize did not complete. Both document constructors then
    // refuse to parse.
    return g_core ? g_core->parser.get() : nullptr;
}

} // namespace

XercesCore::XercesCore()
{
    // The newest core takes over the global, even if an earlier one is still alive.
    g_core = this;
}

XercesCore::~XercesCore()
{
    // Cleared only while this core is still registered, so destroying an older core never
    // unregisters a newer one.
    if (g_core == this)
        g_core = nullptr;
}

void XercesCore::initialize()
{
    // The parser exists only after a successful start, so a second call is a no-op and a failed
    // start can be retried.
    if (parser)
        return;
    try {
        XMLPlatformUtils::Initialize(XMLUni::fgXercescDefaultLocale);
    } catch (const XMLException& e) {
        std::cerr << "Error during XML initialization\n   Message: " << FromX(e.getMessage())
                  << std::endl;
        // Returns with parser still null, so every later decode or create yields a document
        // without a root.
        return;
    }
    parser = std::make_unique<XercesDOMParser>();
    // Val_Auto validates only when the document itself declares a grammar. Namespaces and schema
    // are off, matching the locked-down loading set below.
    parser->setValidationScheme(XercesDOMParser::Val_Auto);
    parser->setDoNamespaces(false);
    parser->setDoSchema(false);
    parser->setHandleMultipleImports(true);
    parser->setValidationSchemaFullChecking(false);
    // Entity references are expanded into the surrounding text instead of kept as reference nodes,
    // which keeps simple content as one text node for getStrValue.
    parser->setCreateEntityReferenceNodes(false);
    security = std::make_unique<SecurityManager>();
    ConfigureSafeParsing(*parser, security.get());
    errorHandler = std::make_unique<XercesErrorhandler>();
    parser->setErrorHandler(errorHandler.get());
}

void XercesCore::release(XercesCore* core)
{
    std::unique_ptr<XercesCore> owned(core);
    // Read before the reset, because the reset destroys the parser this test looks at.
    const bool initialised = owned->parser != nullptr;
    owned.reset();   // the document, the parser and its handler go with it
    // Terminate comes only after the document, parser, handler and security manager are gone,
    // since Xerces objects must not outlive the platform shutdown.
    if (initialised)
        XMLPlatformUtils::Terminate();
}

Tolvik::IXMLDocument* XercesCore::decode(const std::string& path)
{
    // The previous document and all element pointers it handed out are deleted here, so callers
    // must not keep them across decode or create.
    document.reset();
    document = std::make_unique<XercesXMLDocument>(path);
    return document.get();
}

Tolvik::IXMLDocument* XercesCore::create(const std::string& rootName)
{
    document.reset();
    std::stringstream text;
    // rootName is inserted as it stands. For "report" the text is <report></report>. A name that
    // is not a valid XML name fails to parse and leaves the document without a root.
    text << "<" << rootName << "></" << rootName << ">";
    document = std::make_unique<XercesXMLDocument>(text);
    return document.get();
}

// --- XercesXMLDocument -------------------------------------------------------

XercesXMLDocument::XercesXMLDocument(const std::string& path)
{
    parseFile(path);
}

XercesXMLDocument::XercesXMLDocument(const std::wstring& path)
{
    parseFile(utf8::FromWide(path));
}

XercesXMLDocument::XercesXMLDocument(std::stringstream& text)
{
    // Xerces must be up: a document is only made between initialize and
    // release of the factory.
    if (!CurrentParser()) {
        std::cerr << "An error occurred during parsing\n   Message: the XML layer is not initialized"
                  << std::endl;
        return;
    }
    const std::string body = text.str();
    // The handler is local, so only this parse's errors count.
    XercesErrorhandler handler;
    SecurityManager security;
    DOMDocument* doc = nullptr;
    bool failed = false;
    try {
        // A parser of its own in the default settings, made safe like the
        // shared one; the tree is adopted, so the parser can go at once.
        XercesDOMParser parser;
        ConfigureSafeParsing(parser, &security);
        parser.setErrorHandler(&handler);
        MemBufInputSource source(reinterpret_cast<const XMLByte*>(body.data()), body.size(),
                                 u"XMLdocument");
        parser.parse(source);
        // Once adopted, the tree no longer belongs to the parser, so the parser's destruction at
        // the end of the block leaves it alive. If parse throws, doc stays null.
        doc = parser.adoptDocument();
    } catch (...) {
        std::cerr << "An error occurred during parsing\n " << std::endl;
        failed = true;
    }
    // On any error the partial tree is released and the document stays empty: getRootElement gives
    // null and saving fails.
    if (failed || handler.getSawErrors()) {
        if (doc)
            doc->release();
        return;
    }
    m_document.reset(doc);
    // The wrapper tree is built only over a tree that has a document element.
    if (m_document && m_document->getDocumentElement())
        m_root = std::make_unique<XercesXMLElement>(m_document->getDocumentElement());
}

XercesXMLDocument::~XercesXMLDocument() = default;

void XercesXMLDocument::parseFile(const std::string& path)
{
    XercesDOMParser* parser = CurrentParser();
    if (!parser) {
        std::cerr << "An error occurred during parsing\n   Message: the XML layer is not initialized"
                  << std::endl;
        return;
    }
    auto* handler = static_cast<XercesErrorhandler*>(parser->getErrorHandler());
    // The shared handler keeps its flag between parses, so it is reset here or one bad file would
    // fail every later one.
    handler->resetErrors();

    // The file is read here rather than by Xerces, which would turn the path
    // into bytes through the locale.
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        std::cerr << "An error occurred during parsing\n   Message: Could not open file: " << path
                  << std::endl;
        return;
    }

    bool failed = false;
    try {
        // The path, as UTF-16, becomes the system id that error messages print.
        const std::u16string systemId = ToX(path);
        MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                 systemId.c_str());
        parser->parse(source);
    } catch (const OutOfMemoryException&) {
        std::cerr << "OutOfMemoryException" << std::endl;
        failed = true;
    } catch (const XMLException& e) {
        std::cerr << "An error occurred during parsing\n   Message: " << FromX(e.getMessage())
                  << std::endl;
        failed = true;
    } catch (const DOMException& e) {
        std::cerr << "\nDOM Error during parsing: '" << path << "'\n"
                  << "DOMException code is:  " << e.code << std::endl;
        XMLCh message[2048];
        // At most 2047 characters are loaded into the 2048-unit buffer, which leaves room for the
        // terminator.
        if (DOMImplementation::loadDOMExceptionMsg(e.code, message, 2047))
            std::cerr << "Message is: " << FromX(message) << std::endl;
        failed = true;
    } catch (...) {
        std::cerr << "An error occurred during parsing\n " << std::endl;
        failed = true;
    }

    // Adopted even after a failure, so a partial tree is released here instead of staying in the
    // shared parser.
    DOMDocument* doc = parser->adoptDocument();
    if (failed || handler->getSawErrors()) {
        if (doc)
            doc->release();
        return;
    }
    m_document.reset(doc);
    if (m_document && m_document->getDocumentElement())
        m_root = std::make_unique<XercesXMLElement>(m_document->getDocumentElement());
}

Tolvik::IXMLElement* XercesXMLDocument::getRootElement()
{
    return m_root.get();
}

std::string XercesXMLDocument::enCode()
{
    return m_root ? m_root->enCode() : std::string();
}

int XercesXMLDocument::saveToFile(std::wstring path)
{
    return save(utf8::FromWide(path));
}

int XercesXMLDocument::saveToFile(std::string path)
{
    return save(path);
}

int XercesXMLDocument::save(const std::string& path)
{
    std::string text;
    // 0 means written and 1 means failed, both when serialising fails and when the file cannot be
    // written.
    if (!serialize(text))
        return 1;
    // Written by us: the bytes reach the file under its UTF-8 path, and a
    // short write is seen.
    return WriteFileReplacing(path, text.data(), text.size())
               ? 0
               : 1;
}

bool XercesXMLDocument::serialize(std::string& text)
{
    // A document whose parse failed has neither, so there is nothing to write.
    if (!m_document || !m_root)
        return false;
    // These deleters call release on every exit, including when an exception leaves the try block.
    std::unique_ptr<DOMLSSerializer, XercesRelease> serializer;
    std::unique_ptr<DOMLSOutput, XercesRelease> output;
    bool ok = false;
    try {
        DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(u"Core");
        serializer.reset(impl->createLSSerializer());
        output.reset(impl->createLSOutput());
        output->setEncoding(u"UTF-8");
        DOMConfiguration* config = serializer->getDomConfig();
        for (const XMLCh* name : {XMLUni::fgDOMWRTWhitespaceInElementContent,
                                  XMLUni::fgDOMWRTFormatPrettyPrint}) {
            // Each option is set only where the serializer accepts it, so a serializer without it
            // still writes, just unformatted.
            if (config->canSetParameter(name, true))
                config->setParameter(name, true);
        }
        MemBufFormatTarget target;
        output->setByteStream(&target);
        // On failure text keeps what the caller passed in and false is returned.
        if (serializer->write(m_document.get(), output.get())) {
            text.assign(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
            ok = true;
        }
    } catch (...) {
        ok = false;
    }
    return ok;
}

// --- XercesXMLAttribute ------------------------------------------------------

XercesXMLAttribute::XercesXMLAttribute(DOMAttr* attr)
    : m_attr(attr), m_name(FromX(attr->getName()))
{
}

int XercesXMLAttribute::setStrValue(const std::wstring& value)
{
    try {
        // 0 on success, 1 when Xerces rejects the value. The cached name is unaffected.
        m_attr->setValue(ToX(value).c_str());
    } catch (...) {
        return 1;
    }
    return 0;
}

int XercesXMLAttribute::setStrValue(const std::string& value)
{
    try {
        m_attr->setValue(ToX(value).c_str());
    } catch (...) {
        return 1;
    }
    return 0;
}

std::string XercesXMLAttribute::getName()
{
    return m_name;
}

std::string XercesXMLAttribute::getStrValue()
{
    // Read from the DOM on each call, so it reflects changes made through other routes.
    return FromX(m_attr->getValue());
}

// --- XercesXMLElement --------------------------------------------------------

XercesXMLElement::XercesXMLElement(DOMElement* element, Shallow)
    : m_element(element)
{
    // A null element gives an empty name and no nodes. The deep constructor stops right after
    // this.
    if (m_element)
        m_name = FromX(m_element->getNodeName());
}

XercesXMLElement::XercesXMLElement(DOMElement* element)
    : XercesXMLElement(element, Shallow{})
{
    if (!m_element)
        return;
    // Wrapped with a work list rather than by recursion, so that a deeply
    // nested file cannot exhaust the stack.
    std::vector<XercesXMLElement*> pending{this};
    // Popped last-in-first-out, so wrappers are filled in no fixed document order. Each one's own
    // children list is still in document order because wrapOwnNodes appends in that order.
    while (!pending.empty()) {
        XercesXMLElement* next = pending.back();
        pending.pop_back();
        next->wrapOwnNodes();
        for (const std::unique_ptr<XercesXMLElement>& child : next->m_children)
            pending.push_back(child.get());
    }
}

void XercesXMLElement::wrapOwnNodes()
{
    DOMNamedNodeMap* attributes = m_element->getAttributes();
    for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i)
        m_attributes.push_back(
            std::make_unique<XercesXMLAttribute>(static_cast<DOMAttr*>(attributes->item(i))));
    XercesXMLElement* previous = nullptr;
    // Only element nodes get wrappers. Text, comments and the like stay reachable only through the
    // DOM.
    for (DOMNode* node = m_element->getFirstChild(); node; node = node->getNextSibling()) {
        if (node->getNodeType() != DOMNode::ELEMENT_NODE)
            continue;
        std::unique_ptr<XercesXMLElement> child(
            new XercesXMLElement(static_cast<DOMElement*>(node), Shallow{}));
        // Links each element child to the next one, and the last keeps a null sibling.
        if (previous)
            previous->m_sibling = child.get();
        previous = child.get();
        m_children.push_back(std::move(child));
    }
}

XercesXMLElement::~XercesXMLElement()
{
    // Children are taken apart with a work list, for the same reason the tree
    // is wrapped with one: each goes once its own children are in the list.
    std::vector<std::unique_ptr<XercesXMLElement>> pending = std::move(m_children);
    // Each child is destroyed at the end of its iteration with an empty list, so its own
    // destructor has nothing to walk and the depth of the tree never becomes call depth.
    while (!pending.empty()) {
        std::unique_ptr<XercesXMLElement> child = std::move(pending.back());
        pending.pop_back();
        for (std::unique_ptr<XercesXMLElement>& grandchild : child->m_children)
            pending.push_back(std::move(grandchild));
        child->m_children.clear();
    }
}

int XercesXMLElement::setValue(const std::u16string& value, bool cdata)
{
    DOMDocument* doc = m_element->getOwnerDocument();
    try {
        DOMNode* first = m_element->getFirstChild();
        // When the element holds exactly one text node its value is replaced. In every other case
        // the new content is appended after whatever is already there.
        if (first && first->getNodeType() == DOMNode::TEXT_NODE && !first->getNextSibling()) {
            first->setNodeValue(value.c_str());
        } else if (cdata) {
            // "]]>" cannot stand inside one section: it is split over two.
            std::size_t start = 0;
            for (std::size_t p = value.find(u"]]>"); p != std::u16string::npos;
                 p = value.find(u"]]>", start)) {
                // Same split as CData above, on UTF-16: "x]]>y" becomes the sections "x]]" and
                // ">y".
                const std::u16string part = value.substr(start, p + 2 - start);
                m_element->appendChild(doc->createCDATASection(part.c_str()));
                start = p + 2;
            }
            const std::u16string rest = value.substr(start);
            m_element->appendChild(doc->createCDATASection(rest.c_str()));
        } else {
            m_element->appendChild(doc->createTextNode(value.c_str()));
        }
    } catch (...) {
        // If building the nodes throws, a plain text node is tried instead. A second failure is
        // silently ignored.
        try {
            m_element->appendChild(doc->createTextNode(value.c_str()));
        } catch (...) {
        }
    }
    return 1;
}

int XercesXMLElement::setStrValue(const std::wstring& value, bool cdata)
{
    return setValue(ToX(value), cdata);
}

int XercesXMLElement::setStrValue(const std::string& value, bool cdata)
{
    return setValue(ToX(value), cdata);
}

Tolvik::IXMLAttribute* XercesXMLElement::addAttributeX(const std::u16string& name,
                                                       const std::u16string& value)
{
    try {
        // createAttribute throws for an invalid name, which returns nullptr and adds nothing.
        DOMAttr* attr = m_element->getOwnerDocument()->createAttribute(name.c_str());
        attr->setValue(value.c_str());
        // An attribute of the same name is replaced on the element, but its old wrapper stays in
        // the list; enCode skips it through isOn.
        m_element->setAttributeNode(attr);
        m_attributes.push_back(std::make_unique<XercesXMLAttribute>(attr));
        return m_attributes.back().get();
    } catch (...) {
        return nullptr;
    }
}

Tolvik::IXMLAttribute* XercesXMLElement::addAttribute(const std::wstring& name,
                                                      const std::wstring& value)
{
    return addAttributeX(ToX(name), ToX(value));
}

Tolvik::IXMLAttribute* XercesXMLElement::addAttribute(const std::string& name,
                                                      const std::string& value,
                                                      const std::string&)
{
    return addAttributeX(ToX(name), ToX(value));
}

Tolvik::IXMLElement* XercesXMLElement::appendChildElement(const std::string& name)
{
    try {
        // A fresh element has no attributes or children, so a shallow wrapper is complete. An
        // invalid name throws and gives nullptr.
        DOMElement* element = m_element->getOwnerDocument()->createElement(ToX(name).c_str());
        m_element->appendChild(element);
        m_children.push_back(
            std::unique_ptr<XercesXMLElement>(new XercesXMLElement(element, Shallow{})));
        return m_children.back().get();
    } catch (...) {
        return nullptr;
    }
}

Tolvik::IXMLElement* XercesXMLElement::addChildElement(const std::string& name)
{
    // "a.b.c": a new a under this element, a new b under it, a new c under b.
    Tolvik::IXMLElement* current = this;
    std::size_t start = 0;
    while (true) {
        // "a" holds no dot, so one element is made. An empty part, as in "a..b", fails in
        // createElement and ends the chain with nullptr.
        const std::size_t dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos
                                                                             : dot - start);
        // Each level returns the new child, so the next part is made under it.
        current = current->appendChildElement(part);
        if (!current || dot == std::string::npos)
            return current;
        start = dot + 1;
    }
}

std::string XercesXMLElement::getName()
{
    return m_name;
}

std::string XercesXMLElement::getStrValue()
{
    DOMNode* first = m_element->getFirstChild();
    // Only an element whose sole child is a text node has a value here. A CDATA section, mixed
    // content or no content gives "".
    if (first && first->getNodeType() == DOMNode::TEXT_NODE && !first->getNextSibling())
        return FromX(first->getNodeValue());
    return std::string();
}

Tolvik::IXMLAttribute* XercesXMLElement::getAttribute(const std::string& name)
{
    for (const std::unique_ptr<XercesXMLAttribute>& attribute : m_attributes) {
        if (attribute->getName() == name)
            return attribute.get();
    }
    return nullptr;
}

Tolvik::IXMLElement* XercesXMLElement::getFirstChild()
{
    return m_children.empty() ? nullptr : m_children.front().get();
}

Tolvik::IXMLElement* XercesXMLElement::getFirstSibling()
{
    return m_sibling;
}

std::vector<Tolvik::IXMLElement*> XercesXMLElement::getAllChildElements()
{
    std::vector<Tolvik::IXMLElement*> out;
    out.reserve(m_children.size());
    for (const std::unique_ptr<XercesXMLElement>& child : m_children)
        out.push_back(child.get());
    return out;
}

std::vector<Tolvik::IXMLElement*> XercesXMLElement::getChildElementsByName(const std::string& name)
{
    std::vector<Tolvik::IXMLElement*> out;
    for (const std::unique_ptr<XercesXMLElement>& child : m_children) {
        // Compares the UTF-8 names cached at wrapping time and returns every match in document
        // order.
        if (child->m_name == name)
            out.push_back(child.get());
    }
    return out;
}

XercesXMLElement* XercesXMLElement::firstChildNamed(const std::string& name)
{
    for (const std::unique_ptr<XercesXMLElement>& child : m_children) {
        if (child->m_name == name)
            return child.get();
    }
    return nullptr;
}

Tolvik::IXMLElement* XercesXMLElement::getChildElement(const std::string& name)
{
    // "" is the element itself; "a.b" is the first b under the first a; a
    // trailing "." ends on the element reached before it.
    XercesXMLElement* current = this;
    std::size_t start = 0;
    while (true) {
        // For "a.b." the loop moves past the trailing dot, finds start at the end and returns b.
        if (start == name.size())
            return current;
        const std::size_t dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos
                                                                             : dot - start);
        // Only the first child of each name is followed, so "a.b" never looks under a second a.
        current = current->firstChildNamed(part);
        if (!current || dot == std::string::npos)
            return current;
        start = dot + 1;
    }
}

std::string XercesXMLElement::enCode()
{
    std::string out = "<" + m_name;
    // A wrapper whose attribute was replaced by one of the same name stays in
    // the list but is no longer part of the element: it is not written, so
    // the text never repeats an attribute.
    for (const std::unique_ptr<XercesXMLAttribute>& attribute : m_attributes) {
        // Attribute text comes from the wrapper's own enCode, and only for wrappers still attached
        // to this element.
        if (attribute->isOn(m_element)) {
            out += ' ';
            out += attribute->enCode();
        }
    }
    out += ">";
    // All child elements are written before any text of this element, whatever their order in the
    // DOM.
    for (const std::unique_ptr<XercesXMLElement>& child : m_children)
        out += child->enCode();
    for (DOMNode* node = m_element->getFirstChild(); node; node = node->getNextSibling()) {
        const auto type = node->getNodeType();
        if (type != DOMNode::TEXT_NODE && type != DOMNode::CDATA_SECTION_NODE)
            continue;
        const std::string value = FromX(node->getNodeValue());
        // Text holding any of < > & ' " goes into CDATA and other text is written as it is. For
        // example, "a<b" becomes <![CDATA[a<b]]>.
        out += HasSpecialChars(value) ? CData(value) : value;
    }
    out += "</" + m_name + ">";
    return out;
}
