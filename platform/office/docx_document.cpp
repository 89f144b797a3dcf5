/*
 * Opens a WordprocessingML package, edits it at a current selection and writes it back. ReadZip
 * turns the archive into named parts, and Load finds the body, headers and footers, parses them
 * and puts the selection on a body paragraph. The navigation methods move the selection, and the
 * text methods hand a small writer to ReplaceSelection, which clears the selected content and
 * picks the place and the run format. The selection is a node handle into a parsed tree, so an
 * edit must not remove the selected node without selecting another. Serialised and WriteZip make
 * the new archive when the document is saved.
 */
#include "platform/office/docx_document.h"

#include "platform/office/private_output.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

// The content type of the main part is what marks a package as a template or as a document; Load
// swaps the first value for the second when it starts from a template.
const char TemplateType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
const char DocumentType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char OfficeDocumentRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char HeaderRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
const char FooterRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";

// A package or a part larger than this is no document of ours; it keeps a damaged or hostile zip from filling memory.
constexpr zip_uint64_t MaxPartSize = 256u * 1024u * 1024u;
// Used twice: for the size of the file on disk before it is read, and for the sum of the unpacked
// sizes of its entries.
constexpr zip_uint64_t MaxPackageSize = 512u * 1024u * 1024u;

// The children orders of the schema that our edits must keep when they add an element.
const char *const PPrOrder[] = {"w:pStyle",
                                "w:keepNext",
                                "w:keepLines",
                                "w:pageBreakBefore",
                                "w:framePr",
                                "w:widowControl",
                                "w:numPr",
                                "w:suppressLineNumbers",
                                "w:pBdr",
                                "w:shd",
                                "w:tabs",
                                "w:suppressAutoHyphens",
                                "w:kinsoku",
                                "w:wordWrap",
                                "w:overflowPunct",
                                "w:topLinePunct",
                                "w:autoSpaceDE",
                                "w:autoSpaceDN",
                                "w:bidi",
                                "w:adjustRightInd",
                                "w:snapToGrid",
                                "w:spacing",
                                "w:ind",
                                "w:contextualSpacing",
                                "w:mirrorIndents",
                                "w:suppressOverlap",
                                "w:jc",
                                "w:textDirection",
                                "w:textAlignment",
                                "w:textboxTightWrap",
                                "w:outlineLvl",
                                "w:divId",
                                "w:cnfStyle",
                                "w:rPr",
                                "w:sectPr",
                                "w:pPrChange",
                                nullptr};
const char *const TcPrOrder[] = {"w:cnfStyle",  "w:tcW",    "w:gridSpan", "w:hMerge", "w:vMerge",
                                 "w:tcBorders", "w:shd",    "w:noWrap",   "w:tcMar",  "w:textDirection",
                                 "w:tcFitText", "w:vAlign", "w:hideMark", nullptr};
const char *const SectPrOrder[] = {"w:headerReference",
                                   "w:footerReference",
                                   "w:footnotePr",
                                   "w:endnotePr",
                                   "w:type",
                                   "w:pgSz",
                                   "w:pgMar",
                                   "w:paperSrc",
                                   "w:pgBorders",
                                   "w:lnNumType",
                                   "w:pgNumType",
                                   "w:cols",
                                   "w:formProt",
                                   "w:vAlign",
                                   "w:noEndnote",
                                   "w:titlePg",
                                   "w:textDirection",
                                   "w:bidi",
                                   "w:rtlGutter",
                                   "w:docGrid",
                                   "w:printerSettings",
                                   "w:sectPrChange",
                                   nullptr};

const char WordNamespace[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Our edits name elements "w:..."; a part that binds the namespace to another prefix, or makes it the default,
// is renamed to "w" when read.
void UseWordPrefix(pugi::xml_document &xml)
{
    // The root is the one place searched for namespace bindings. When it already has xmlns:w the
    // names are taken as they stand.
    pugi::xml_node root = xml.document_element();
    if (root.attribute("xmlns:w"))
        return;
    // Several bindings of the same namespace may stand on one root, for instance a default one
    // together with a prefix, so all of them are gathered before anything is renamed.
    bool byDefault = false;
    std::vector<std::string> prefixes;
    for (pugi::xml_attribute attribute : root.attributes()) {
        const std::string name = attribute.name();
        if (std::strcmp(attribute.value(), WordNamespace) != 0)
            continue;
        // The "xmlns:" cut off is six characters long, so "xmlns:ns0" yields the prefix "ns0:",
        // colon included, ready to be matched against the start of a name.
        if (name == "xmlns")
            byDefault = true;
        else if (name.rfind("xmlns:", 0) == 0)
            prefixes.push_back(name.substr(6) + ":");
    }
    if (!byDefault && prefixes.empty())
        return;
    // Gives the new name, or an empty string when the name stays. With the prefix "ns0:" the name
    // "ns0:body" becomes "w:body"; with a default binding a plain "body" does too.
    auto renamed = [&](const char *name, bool isElement) -> std::string {
        const std::string text = name;
        // A default namespace applies to elements and not to attributes, so an attribute without a
        // prefix keeps its name.
        if (byDefault && isElement && text.find(':') == std::string::npos)
            return "w:" + text;
        for (const std::string &prefix : prefixes) {
            if (text.rfind(prefix, 0) == 0)
                return "w:" + text.substr(prefix.size());
        }
        return std::string();
    };
    struct TWalker : pugi::xml_tree_walker
    {
        std::function<std::string(const char *, bool)> Renamed;
        bool for_each(pugi::xml_node &node) override
        {
            if (node.type() != pugi::node_element)
                return true;
            if (const std::string name = Renamed(node.name(), true); !name.empty())
                node.set_name(name.c_str());
            for (pugi::xml_attribute attribute : node.attributes()) {
                if (const std::string name = Renamed(attribute.name(), false); !name.empty())
                    attribute.set_name(name.c_str());
            }
            return true;
        }
    } walker;
    walker.Renamed = renamed;
    // traverse() visits the nodes below its start and not the start itself, so the root and its
    // attributes are renamed here by hand.
    if (const std::string name = renamed(root.name(), true); !name.empty())
        root.set_name(name.c_str());
    for (pugi::xml_attribute attribute : root.attributes()) {
        if (const std::string name = renamed(attribute.name(), false); !name.empty())
            attribute.set_name(name.c_str());
    }
    root.traverse(walker);
    // The renamed elements need this binding. It is added last, so the loops above do not meet it;
    // the old bindings stay where they are.
    root.append_attribute("xmlns:w") = WordNamespace;
}

// Position of a name in a null-terminated order table. An unlisted name gets 1000, larger than any
// real index, so it counts as standing after all the listed ones.
int OrderIndex(const char *const *order, const char *name)
{
    for (int i = 0; order[i]; ++i) {
        if (std::strcmp(order[i], name) == 0)
            return i;
    }
    return 1000;
}

// The child `name` of parent, added where the schema order puts it when missing.
pugi::xml_node OrderedChild(pugi::xml_node parent, const char *name, const char *const *order)
{
    if (pugi::xml_node found = parent.child(name))
        return found;
    // The new element goes before the first sibling that ranks later. Adding w:jc (26) to a w:pPr
    // that holds w:spacing (21) and w:rPr (33) puts it before w:rPr; with no later sibling it goes
    // to the end.
    const int index = OrderIndex(order, name);
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && OrderIndex(order, child.name()) > index)
            return parent.insert_child_before(name, child);
    }
    return parent.append_child(name);
}

// The first child of parent, of properties `name` (w:pPr, w:tcPr), made when missing.
pugi::xml_node PropertiesOf(pugi::xml_node parent, const char *name)
{
    if (pugi::xml_node found = parent.child(name))
        return found;
    // The schema wants the properties element ahead of the content, hence prepend and not append.
    return parent.prepend_child(name);
}

bool IsName(pugi::xml_node node, const char *name)
{
    // The type check keeps out nodes that are not elements. A null node gives false, so callers
    // can pass the result of a failed lookup straight in.
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// The first child of a paragraph after its properties; none when it holds nothing else.
pugi::xml_node FirstContent(pugi::xml_node paragraph)
{
    for (pugi::xml_node child : paragraph.children())
        if (!IsName(child, "w:pPr"))
            return child;
    return {};
}

// Nearest element of that name, counting the node itself; null when there is none up to the
// document root.
pugi::xml_node Ancestor(pugi::xml_node node, const char *name)
{
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (IsName(n, name))
            return n;
    }
    return {};
}

// Elements of a name below root in document order.
std::vector<pugi::xml_node> Descendants(pugi::xml_node root, const char *name)
{
    // The handles are collected before the caller acts on them, so the caller may remove nodes
    // from the tree while it goes through the result.
    std::vector<pugi::xml_node> found;
    struct TWalker : pugi::xml_tree_walker
    {
        const char *Name;
        std::vector<pugi::xml_node> *Found;
        bool for_each(pugi::xml_node &node) override
        {
            if (IsName(node, Name))
                Found->push_back(node);
            return true;
        }
    } walker;
    walker.Name = name;
    walker.Found = &found;
    root.traverse(walker);
    return found;
}

// Direct children only, unlike Descendants: the paragraphs of a table nested in a cell are not
// among the cell's own.
std::vector<pugi::xml_node> Children(pugi::xml_node parent, const char *name)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child : parent.children(name))
        found.push_back(child);
    return found;
}

// True when a comes before b in document order (a is not an ancestor of b).
bool Before(pugi::xml_node a, pugi::xml_node b)
{
    // Both paths are written from the node up and then reversed, so that they start at the
    // document root and can be compared from the top down.
    std::vector<pugi::xml_node> pathA, pathB;
    for (pugi::xml_node n = a; n; n = n.parent())
        pathA.push_back(n);
    for (pugi::xml_node n = b; n; n = n.parent())
        pathB.push_back(n);
    std::reverse(pathA.begin(), pathA.end());
    std::reverse(pathB.begin(), pathB.end());
    // Skips the common ancestors. At the first difference the two entries are siblings, and their
    // order decides the order of a and b.
    size_t i = 0;
    while (i < pathA.size() && i < pathB.size() && pathA[i] == pathB[i])
        ++i;
    // One path is the beginning of the other: the nodes are the same or one contains the other,
    // and neither counts as before.
    if (i == pathA.size() || i == pathB.size())
        return false;
    for (pugi::xml_node n = pathA[i]; n; n = n.next_sibling()) {
        if (n == pathB[i])
            return true;
    }
    return false;
}

// The node after node in document order: its first child (unless skipChildren), else the next sibling of it or
// of its nearest ancestor that has one.
pugi::xml_node NextInOrder(pugi::xml_node node, bool skipChildren)
{
    // Passing skipChildren lets a caller step over a whole subtree, as SelectedRuns does with a
    // run it has already taken.
    if (!skipChildren && node.first_child())
        return node.first_child();
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (n.next_sibling())
            return n.next_sibling();
    }
    return {};
}

// The text a run shows: breaks as LineBreak, tabs as tabs.
QString RunText(pugi::xml_node run)
{
    QString text;
    for (pugi::xml_node child : run.children()) {
        if (IsName(child, "w:t"))
            text.append(QString::fromUtf8(child.text().get()));
        else if (IsName(child, "w:br") || IsName(child, "w:cr"))
            text.append(TDocxDocument::LineBreak);
        else if (IsName(child, "w:tab"))
            text.append(u'\t');
    }
    return text;
}

bool HasText(pugi::xml_node node)
{
    // A w:t element that is present but empty does not count as text.
    for (pugi::xml_node t : Descendants(node, "w:t")) {
        if (*t.text().get())
            return true;
    }
    return !Descendants(node, "w:br").empty() || !Descendants(node, "w:tab").empty();
}

// Elements that may stand around runs inside a paragraph. Runs below an element not named here,
// such as the tracked deletion w:del, are not found by AppendRunsOf.
bool IsRunWrapper(pugi::xml_node node)
{
    return IsName(node, "w:hyperlink") || IsName(node, "w:smartTag") || IsName(node, "w:fldSimple")
           || IsName(node, "w:ins") || IsName(node, "w:customXml");
}

// Runs of a paragraph-level container, wrappers (hyperlinks, smart tags, fields) included. Walked without
// recursion: a hostile template may nest wrappers deeper than the stack goes.
void AppendRunsOf(pugi::xml_node node, std::vector<pugi::xml_node> &runs)
{
    pugi::xml_node child = node.first_child();
    while (child) {
        if (IsName(child, "w:r")) {
            // A run is taken whole and never entered, so paragraphs and runs nested inside it, as
            // in a text box, are not listed.
            runs.push_back(child);
        } else if (IsRunWrapper(child) && child.first_child()) {
            child = child.first_child();
            continue;
        }
        // Climbs out of finished wrappers until there is a sibling to go on with, but never above
        // `node`. At its last direct child the sibling is null, and that ends the walk.
        while (!child.next_sibling() && child.parent() != node)
            child = child.parent();
        child = child.next_sibling();
    }
}

// The text of a value as runs: line breaks and tabs as elements, other control characters dropped (they
// cannot be written in XML).
void AppendTextRuns(pugi::xml_node paragraph, pugi::xml_node before, pugi::xml_node runProperties, const QString &text)
{
    // One run takes the whole text, even when no character of it can be written. A null `before`
    // means the end of the paragraph.
    pugi::xml_node run = before ? paragraph.insert_child_before("w:r", before) : paragraph.append_child("w:r");
    // The properties are copied in first because w:rPr has to lead the content of a run.
    if (runProperties)
        run.append_copy(runProperties);
    QString pending;
    // Writes the characters gathered so far as one w:t. It must run before each break or tab
    // element, or the text would end up behind it: "a\tb" has to give w:t, w:tab, w:t.
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        pugi::xml_node t = run.append_child("w:t");
        // Without this attribute a word processor may drop spaces at the ends of the text.
        t.append_attribute("xml:space") = "preserve";
        t.text().set(pending.toUtf8().constData());
        pending.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == TDocxDocument::LineBreak || c == u'\n' || c == u'\r') {
            // A carriage return followed by a line feed is one break, so the line feed is skipped:
            // "a\r\nb" gives a single w:br.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            flush();
            run.append_child("w:br");
        } else if (c == u'\t') {
            flush();
            run.append_child("w:tab");
        } else if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF
                   || (c.isSurrogate()
                       && !(c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                       && !(c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))) {
            // The two noncharacters and unpaired surrogate halves are dropped as well. The halves
            // of a proper pair both pass, because a high one looks at the character after it and a
            // low one at the character before it.
            continue;
        } else {
            pending.append(c);
        }
    }
    flush();
}

// Why an entry name cannot be a part of the package, or nothing. Every part is written again into each document
// made from the package, so a name that climbs out of it ("../x"), starts at a root ("/x", "C:x", "\\x") or is
// not one plain path is damage, whatever reads the document later.
QString BadEntryName(const std::string &name)
{
    const QString text = QString::fromUtf8(name);
    if (text.isEmpty())
        return QStringLiteral("часть без имени");
    if (text.startsWith(u'/') || text.contains(u'\\') || (text.size() >= 2 && text.at(1) == u':'))
        return QStringLiteral("абсолютное имя части \"%1\"").arg(text);
    QStringList segments = text.split(u'/');
    // "word/" splits into "word" and an empty piece, and that last piece is allowed. An empty
    // piece anywhere else, as in "word//x", is refused below.
    if (segments.size() > 1 && segments.last().isEmpty())
        segments.removeLast(); // a folder entry
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".."))
            return QStringLiteral("имя части \"%1\" выходит за пределы пакета").arg(text);
        if (segment.isEmpty() || segment == QLatin1String(".")
            || std::any_of(segment.begin(), segment.end(), [](QChar c) { return c.unicode() < 0x20; }))
            return QStringLiteral("недопустимое имя части \"%1\"").arg(text);
    }
    return {};
}

// Reads every entry of a zip held in memory. Throws naming the file (`kind`: what it is to the user).
std::vector<std::pair<std::string, QByteArray>> ReadZip(const QByteArray &bytes, const QString &path,
                                                        const QString &kind)
{
    zip_error_t error;
    zip_error_init(&error);
    // The zero before the error argument leaves the buffer with the caller: libzip reads straight
    // from `bytes`, which therefore has to stay unchanged until the archive is closed.
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source)
        throw EOfficeError(QStringLiteral("Не могу прочитать файл %1.").arg(path));
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // The archive takes over the source only when opening succeeds, so it is freed here on
        // failure and by zip_close() on the other paths.
        zip_source_free(source);
        zip_error_fini(&error);
        throw EOfficeError(QStringLiteral("Файл %1 не является пакетом документа (zip).").arg(path));
    }
    std::vector<std::pair<std::string, QByteArray>> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // The entry's own size is tested before it is added, so the sum cannot wrap round: it is
        // refused as soon as it passes the package limit. This stands before the allocation below,
        // which trusts the stated size.
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)
            || !(stat.valid & ZIP_STAT_SIZE) || stat.size > MaxPartSize || (total += stat.size) > MaxPackageSize) {
            zip_close(archive);
            throw EOfficeError(QStringLiteral("Пакет %1 повреждён.").arg(path));
        }
        // Closes the archive and throws, so control does not come back from a call to it.
        const auto refuse = [&](const QString &why) {
            zip_close(archive);
            throw EOfficeError(QStringLiteral("%1 %2 повреждён: %3.").arg(kind, path, why));
        };
        if (const QString bad = BadEntryName(stat.name); !bad.isEmpty())
            refuse(bad);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // For entries made on Unix the upper 16 bits of the external attributes hold the file
        // mode, and its type bits tell a symbolic link. An entry whose attributes cannot be read
        // is not treated as a link.
        if (zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
            refuse(QStringLiteral("часть \"%1\" является ссылкой").arg(QString::fromUtf8(stat.name)));
        // Parts are found by name, and part names are equal regardless of case: with two of one name the edits
        // would go to one and the other be saved.
        for (const auto &entry : entries) {
            if (QString::fromUtf8(entry.first).compare(QString::fromUtf8(stat.name), Qt::CaseInsensitive) == 0)
                refuse(QStringLiteral("часть %1 в нём дважды").arg(QString::fromUtf8(stat.name)));
        }
        QByteArray data;
        data.resize(qsizetype(stat.size));
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        const zip_int64_t read = file ? zip_fread(file, data.data(), stat.size) : -1;
        if (file)
            zip_fclose(file);
        // A count below the stated size is an error too; otherwise the rest of the buffer would be
        // passed on as content of the part.
        if (read < 0 || zip_uint64_t(read) != stat.size) {
            zip_close(archive);
            throw EOfficeError(
                QStringLiteral("Пакет %1 повреждён: не читается часть %2.").arg(path, QString::fromUtf8(stat.name)));
        }
        entries.emplace_back(stat.name, data);
    }
    zip_close(archive);
    return entries;
}

// Builds the archive in memory and returns its bytes, so a failure here leaves the target file
// untouched. `path` is used for the message alone.
QByteArray WriteZip(const std::vector<std::pair<std::string, QByteArray>> &entries, const QString &path)
{
    const QString failure = QStringLiteral("Не могу записать документ %1.").arg(path);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        throw EOfficeError(failure);
    // The archive takes one reference to the buffer and drops it when it is closed or discarded.
    // This extra one keeps the buffer alive so that the finished bytes can be read from it.
    zip_source_keep(buffer);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        throw EOfficeError(failure);
    }
    for (const auto &[name, data] : entries) {
        // The part is not copied: libzip reads it when the archive is closed, so `entries` has to
        // outlive zip_close().
        zip_source_t *part = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (!part || zip_file_add(archive, name.c_str(), part, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // zip_file_add() takes over the source when it succeeds; after a failure it is still
            // ours to free.
            if (part)
                zip_source_free(part);
            zip_discard(archive);
            zip_source_free(buffer);
            throw EOfficeError(failure);
        }
    }
    // The archive is really written at this point. A failed close leaves it open, so it is
    // discarded before the buffer is released.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(buffer);
        throw EOfficeError(failure);
    }
    QByteArray bytes;
    if (zip_source_open(buffer) == 0) {
        // Seeking to the end and asking for the position gives the size of the finished archive.
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(qsizetype(size));
            if (zip_source_read(buffer, bytes.data(), zip_uint64_t(size)) != size)
                bytes.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    // An empty result stands for any failure to read the buffer back, a short read included.
    if (bytes.isEmpty())
        throw EOfficeError(failure);
    return bytes;
}

// The folder with its closing slash, so that a name can be appended directly: "word/document.xml"
// gives "word/", and a part at the top gives an empty string.
QString PartDirectory(const std::string &part)
{
    const QString name = QString::fromStdString(part);
    const int slash = name.lastIndexOf(u'/');
    return slash < 0 ? QString() : name.left(slash + 1);
}

// A relationship target resolved against the folder of its source part.
std::string ResolveTarget(const QString &sourceFolder, const QString &target)
{
    // A leading slash means the root of the package. From "word/", the target "header1.xml" gives
    // "word/header1.xml", "/word/header1.xml" gives the same, and "../custom/a.xml" gives
    // "custom/a.xml".
    QString path = target.startsWith(u'/') ? target.mid(1) : sourceFolder + target;
    QStringList parts;
    for (const QString &piece : path.split(u'/')) {
        // At the top of the package there is nothing left to remove, so further ".." pieces have
        // no effect.
        if (piece == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (!piece.isEmpty() && piece != QLatin1String("."))
            parts.append(piece);
    }
    return parts.join(u'/').toStdString();
}

} // namespace

// The state behind the document: the parts in archive order, the names of those that hold stories,
// and the selection. The trees belong to the parts, and node handles kept elsewhere are valid as
// long as the tree and the node in it exist.
struct TDocxDocument::TData
{
    struct TPart
    {
        std::string Name;
        QByteArray Bytes;
        // Null until Xml() first parses the part. From then on the tree is what gets saved and
        // Bytes is no longer looked at, so an edit has to go to the tree.
        std::unique_ptr<pugi::xml_document> Xml;
    };

    enum TKind
    {
        Position,
        Bookmark,
        Cell,
        Row
    };

    // Where the next edit goes. Which element Node has to be depends on Kind, so the two are
    // always set together.
    struct TSelection
    {
        TKind Kind = Position;
        // Position: a paragraph; Bookmark: its w:bookmarkStart; Cell: a w:tc; Row: a w:tr.
        pugi::xml_node Node;
        // Position at the paragraph's start (else its end); Cell: the whole cell, not a point at its end.
        bool AtStart = true;
    };

    // Empty for a document made from a template until SaveAs succeeds; Save refuses to work
    // without it.
    QString FileName;
    // The path the package was read from, used in error messages; SaveAs does not change it.
    QString Source;
    std::vector<TPart> Parts;
    std::string MainPart;
    std::vector<std::string> HeaderParts;
    std::vector<std::string> FooterParts;
    // The header that OpenPageHeader enters; empty when the document has none.
    std::string FirstHeaderPart;
    bool Modified = false;
    // Tells Story() which root GoToStart and GoToEnd use. Going to a bookmark neither reads nor
    // changes it.
    bool InHeader = false;
    TSelection Selection;

    TPart *Find(const std::string &name)
    {
        for (TPart &part : Parts) {
            if (part.Name == name)
                return &part;
        }
        return nullptr;
    }

    pugi::xml_document &Xml(const std::string &name)
    {
        TPart *part = Find(name);
        if (!part)
            throw EOfficeError(QStringLiteral("В пакете %1 нет части %2.").arg(Source, QString::fromStdString(name)));
        // Parsed once and then kept: a second parse would lose the edits and leave the selection
        // pointing into a destroyed tree.
        if (!part->Xml) {
            auto xml = std::make_unique<pugi::xml_document>();
            // The added flags keep the XML declaration and keep whitespace that is the sole
            // content of an element. Without the latter a run holding just a space would lose it,
            // and two words would be joined.
            const pugi::xml_parse_result result = xml->load_buffer(
                part->Bytes.constData(), size_t(part->Bytes.size()),
                pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
            if (!result)
                throw EOfficeError(
                    QStringLiteral("Пакет %1 повреждён: часть %2 не читается (%3).")
                        .arg(Source, QString::fromStdString(name), QString::fromUtf8(result.description())));
            UseWordPrefix(*xml);
            part->Xml = std::move(xml);
        }
        return *part->Xml;
    }

    // Null when either element is missing; Load refuses such a package, so later callers can count
    // on a body.
    pugi::xml_node Body() { return Xml(MainPart).child("w:document").child("w:body"); }

    // The root of the current story.
    pugi::xml_node Story()
    {
        if (InHeader && !FirstHeaderPart.empty())
            return Xml(FirstHeaderPart).child("w:hdr");
        return Body();
    }

    std::vector<std::string> XmlParts()
    {
        // The body comes first, then headers, then footers. BookmarkStart searches in this order,
        // so for a name that occurs twice the body wins.
        std::vector<std::string> parts{MainPart};
        parts.insert(parts.end(), HeaderParts.begin(), HeaderParts.end());
        parts.insert(parts.end(), FooterParts.begin(), FooterParts.end());
        return parts;
    }

    std::vector<std::pair<std::string, QByteArray>> Serialised()
    {
        std::vector<std::pair<std::string, QByteArray>> entries;
        for (TPart &part : Parts) {
            // A part that was never parsed goes back byte for byte as it was read.
            if (!part.Xml) {
                entries.emplace_back(part.Name, part.Bytes);
                continue;
            }
            std::ostringstream out;
            // A declaration is added to the tree itself, so a later call finds it there and does
            // not add another.
            if (part.Xml->first_child().type() != pugi::node_declaration) {
                pugi::xml_node declaration = part.Xml->prepend_child(pugi::node_declaration);
                declaration.append_attribute("version") = "1.0";
                declaration.append_attribute("encoding") = "UTF-8";
                declaration.append_attribute("standalone") = "yes";
            }
            // Raw output adds no indentation or line breaks between the elements.
            part.Xml->save(out, "", pugi::format_raw, pugi::encoding_utf8);
            const std::string text = out.str();
            entries.emplace_back(part.Name, QByteArray(text.data(), qsizetype(text.size())));
        }
        return entries;
    }

    void Load(const QString &path, bool fromTemplate);

    pugi::xml_node BookmarkStart(const QString &name, pugi::xml_node *storyOut = nullptr);
    pugi::xml_node BookmarkEnd(pugi::xml_node start);
    std::vector<pugi::xml_node> SelectedRuns();
    std::vector<pugi::xml_node> SelectedParagraphs();
    pugi::xml_node CurrentCell();
    void ClearCell(pugi::xml_node cell);
    pugi::xml_node AddRowLike(pugi::xml_node row);
    void ReplaceSelection(const std::function<void(pugi::xml_node paragraph, pugi::xml_node before,
                                                   pugi::xml_node runProperties)> &write);
};

// Fills an empty TData; the object is not usable if this throws. The steps depend on each other:
// the package relationships name the main part, its own relationships name the headers and
// footers, and after those are parsed the first header and the selection can be chosen.
void TDocxDocument::TData::Load(const QString &path, bool fromTemplate)
{
    Source = path;
    QFile file(path);
    if (!file.exists())
        throw EOfficeError(QStringLiteral("Файл %1 не найден.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw EOfficeError(QStringLiteral("Не могу открыть файл %1: %2.").arg(path, file.errorString()));
    if (zip_uint64_t(file.size()) > MaxPackageSize)
        throw EOfficeError(QStringLiteral("Файл %1 слишком велик для документа.").arg(path));
    const QByteArray bytes = file.readAll();
    for (auto &[name, data] : ReadZip(bytes, path, fromTemplate ? QStringLiteral("Шаблон") : QStringLiteral("Пакет")))
        Parts.push_back(TPart{name, data, nullptr});

    pugi::xml_document &rels = Xml("_rels/.rels");
    for (pugi::xml_node rel : rels.child("Relationships").children("Relationship")) {
        if (std::strcmp(rel.attribute("Type").value(), OfficeDocumentRel) == 0)
            MainPart = ResolveTarget(QString(), QString::fromUtf8(rel.attribute("Target").value()));
    }
    // A relationship may name a part that the archive does not hold, so the name alone is not
    // enough.
    if (MainPart.empty() || !Find(MainPart))
        throw EOfficeError(QStringLiteral("В пакете %1 нет основной части документа.").arg(path));
    if (!Body())
        throw EOfficeError(QStringLiteral("Пакет %1 повреждён: в документе нет тела.").arg(path));

    // The relationships of a part stand in a _rels folder beside it: for "word/document.xml" the
    // name is "word/_rels/document.xml.rels". A package without this file has no headers or
    // footers here.
    const QString folder = PartDirectory(MainPart);
    const QString relsName = folder + QStringLiteral("_rels/") + QString::fromStdString(MainPart).mid(folder.size())
                             + QStringLiteral(".rels");
    std::map<std::string, std::string> targets;
    if (Find(relsName.toStdString())) {
        for (pugi::xml_node rel : Xml(relsName.toStdString()).child("Relationships").children("Relationship")) {
            const std::string target = ResolveTarget(folder, QString::fromUtf8(rel.attribute("Target").value()));
            const char *type = rel.attribute("Type").value();
            // Targets that are not parts of the package, such as links to the outside, are left
            // out, so each name in the lists and in the map can be given to Xml().
            if (!Find(target))
                continue;
            if (std::strcmp(type, HeaderRel) == 0)
                HeaderParts.push_back(target);
            else if (std::strcmp(type, FooterRel) == 0)
                FooterParts.push_back(target);
            targets[rel.attribute("Id").value()] = target;
        }
    }
    // All stories are parsed now, so that a damaged header or footer is reported on opening and
    // not in the middle of an edit.
    for (const std::string &part : XmlParts())
        Xml(part);

    // The header the first page shows: the first section's "first" header when it has a title page, else its
    // default one.
    pugi::xml_node sectPr;
    // In document order the first w:sectPr describes the first section, also when it stands inside
    // the properties of that section's last paragraph. With none, sectPr stays null and the
    // lookups below find nothing.
    if (auto found = Descendants(Body(), "w:sectPr"); !found.empty())
        sectPr = found.front();
    // The element without a value means yes, so the missing attribute is read as "1".
    const bool titlePage = sectPr.child("w:titlePg")
                           && std::strcmp(sectPr.child("w:titlePg").attribute("w:val").as_string("1"), "0") != 0
                           && std::strcmp(sectPr.child("w:titlePg").attribute("w:val").as_string("1"), "false") != 0;
    // With a title page the "first" header is tried and then the default one; without it both
    // passes look for the default. The test for an empty name lets the earliest match stand.
    for (const char *type : {titlePage ? "first" : "default", "default"}) {
        for (pugi::xml_node ref : sectPr.children("w:headerReference")) {
            if (FirstHeaderPart.empty() && std::strcmp(ref.attribute("w:type").as_string("default"), type) == 0) {
                auto target = targets.find(ref.attribute("r:id").value());
                if (target != targets.end())
                    FirstHeaderPart = target->second;
            }
        }
    }
    // No usable reference in the first section: any header of the document is better than none.
    if (FirstHeaderPart.empty() && !HeaderParts.empty())
        FirstHeaderPart = HeaderParts.front();

    if (fromTemplate) {
        // The main part has to be declared as a document, or the saved file would still be typed
        // as a template. Part names in this list start with a slash, which the archive names lack.
        pugi::xml_document &types = Xml("[Content_Types].xml");
        const std::string partName = "/" + MainPart;
        for (pugi::xml_node override : types.child("Types").children("Override")) {
            if (partName == override.attribute("PartName").value()
                && std::strcmp(override.attribute("ContentType").value(), TemplateType) == 0)
                override.attribute("ContentType") = DocumentType;
        }
        Modified = true;
    }
    // The first paragraph standing directly in the body, so a table at the top is passed over,
    // whereas GoToStart would go into its first cell. The body's first child is the fallback when
    // no such paragraph exists.
    Selection = TSelection{Position, Body().first_child(), true};
    for (pugi::xml_node p : Body().children()) {
        if (IsName(p, "w:p")) {
            Selection.Node = p;
            break;
        }
    }
}

// Finds a bookmark in any story, whichever is current. The name is compared byte by byte, so case
// matters. Null when there is none.
pugi::xml_node TDocxDocument::TData::BookmarkStart(const QString &name, pugi::xml_node *storyOut)
{
    const QByteArray wanted = name.toUtf8();
    for (const std::string &part : XmlParts()) {
        pugi::xml_node root = Xml(part).document_element();
        for (pugi::xml_node start : Descendants(root, "w:bookmarkStart")) {
            if (wanted == start.attribute("w:name").value()) {
                if (storyOut)
                    *storyOut = root;
                return start;
            }
        }
    }
    return {};
}

pugi::xml_node TDocxDocument::TData::BookmarkEnd(pugi::xml_node start)
{
    // Start and end are tied together by w:id. The search stays within the part that holds the
    // start, since another part may use the same number for another bookmark.
    const char *id = start.attribute("w:id").value();
    for (pugi::xml_node end : Descendants(start.root(), "w:bookmarkEnd")) {
        if (std::strcmp(end.attribute("w:id").value(), id) == 0)
            return end;
    }
    return {};
}

// The cell that moving by cells starts from: the selected one, the first of a selected row, or the
// innermost one around a position or bookmark. Null outside a table.
pugi::xml_node TDocxDocument::TData::CurrentCell()
{
    switch (Selection.Kind) {
    case Cell:
        return Selection.Node;
    case Row:
        return Selection.Node.child("w:tc");
    default:
        return Ancestor(Selection.Node, "w:tc");
    }
}

std::vector<pugi::xml_node> TDocxDocument::TData::SelectedParagraphs()
{
    switch (Selection.Kind) {
    case Cell:
    case Row:
        return Descendants(Selection.Node, "w:p");
    case Position:
        return {Selection.Node};
    case Bookmark: {
        pugi::xml_node first = Ancestor(Selection.Node, "w:p");
        pugi::xml_node end = BookmarkEnd(Selection.Node);
        // Without an end mark the bookmark counts as lying in its first paragraph alone.
        pugi::xml_node last = end ? Ancestor(end, "w:p") : first;
        std::vector<pugi::xml_node> paragraphs;
        if (first)
            paragraphs.push_back(first);
        if (!last || last == first)
            return paragraphs;
        // Collects the paragraphs that begin after the start mark, up to and including the one
        // with the end mark. The first was added above, because a walk forward from inside it does
        // not meet it again.
        for (pugi::xml_node n = NextInOrder(Selection.Node, false); n; n = NextInOrder(n, false)) {
            if (IsName(n, "w:p"))
                paragraphs.push_back(n);
            if (n == last)
                return paragraphs;
        }
        // The walk ran out without meeting the last paragraph, so the end stands before the start.
        // What was collected is dropped and the first paragraph alone is used.
        return first ? std::vector<pugi::xml_node>{first} : std::vector<pugi::xml_node>{};
    }
    }
    return {};
}

// Runs strictly between the selected bookmark's start and end; none when the end is missing or stands before the
// start (a damaged bookmark must not take the rest of the story with it).
std::vector<pugi::xml_node> TDocxDocument::TData::SelectedRuns()
{
    std::vector<pugi::xml_node> runs;
    pugi::xml_node start = Selection.Node;
    pugi::xml_node end = BookmarkEnd(start);
    if (!end)
        return {};
    // Runs are stepped over whole, since the caller removes them and a nested run in the list
    // would be freed together with its parent.
    for (pugi::xml_node n = NextInOrder(start, false); n; n = NextInOrder(n, IsName(n, "w:r"))) {
        if (n == end)
            return runs;
        if (IsName(n, "w:r"))
            runs.push_back(n);
    }
    return {};
}

// Empties a cell down to one paragraph that ends in an empty run carrying the old format.
// ReplaceSelection relies on that run being the last child. The bookmark nodes become copies, so
// handles to the old ones must not be used afterwards.
void TDocxDocument::TData::ClearCell(pugi::xml_node cell)
{
    // Keep the first paragraph's properties and first run's format; bookmarks move into it.
    std::vector<pugi::xml_node> paragraphs = Children(cell, "w:p");
    if (paragraphs.empty()) {
        // A cell has to hold a paragraph. This new one has no run, so callers must cope with a
        // missing last child.
        cell.append_child("w:p");
        return;
    }
    pugi::xml_node first = paragraphs.front();
    std::vector<pugi::xml_node> runs;
    AppendRunsOf(first, runs);
    pugi::xml_node format = runs.empty() ? pugi::xml_node() : runs.front().child("w:rPr");
    pugi::xml_node keptFormat;
    std::vector<pugi::xml_node> bookmarks;
    for (pugi::xml_node p : paragraphs) {
        for (pugi::xml_node b : Descendants(p, "w:bookmarkStart"))
            bookmarks.push_back(b);
        for (pugi::xml_node b : Descendants(p, "w:bookmarkEnd"))
            bookmarks.push_back(b);
    }
    // The bookmarks and the format are copied out of the tree before their paragraphs are removed,
    // as removal frees the nodes and leaves the handles dangling.
    pugi::xml_document scratch;
    for (pugi::xml_node b : bookmarks)
        scratch.append_copy(b);
    if (format)
        keptFormat = scratch.append_copy(format);
    for (size_t i = 1; i < paragraphs.size(); ++i)
        cell.remove_child(paragraphs[i]);
    // Listed first and removed afterwards, because removing a child during the loop would break
    // the iteration.
    std::vector<pugi::xml_node> content;
    for (pugi::xml_node child : first.children()) {
        if (!IsName(child, "w:pPr"))
            content.push_back(child);
    }
    for (pugi::xml_node child : content)
        first.remove_child(child);
    // The format was put into the same scratch document, so it has to be told apart from the
    // bookmarks.
    for (pugi::xml_node b : scratch.children()) {
        if (b != keptFormat)
            first.append_copy(b);
    }
    pugi::xml_node run = first.append_child("w:r");
    if (keptFormat)
        run.append_copy(keptFormat);
}

// Adds a copy of the row right after it, with the cell and paragraph properties and run format
// kept and the text gone. Returns the new row.
pugi::xml_node TDocxDocument::TData::AddRowLike(pugi::xml_node row)
{
    pugi::xml_node added = row.parent().insert_copy_after(row, row);
    for (pugi::xml_node cell : Children(added, "w:tc")) {
        ClearCell(cell);
        // ClearCell carries bookmarks over, but in a copy they would repeat the names and ids of
        // the original row, so they are taken out here.
        for (pugi::xml_node b : Descendants(cell, "w:bookmarkStart"))
            b.parent().remove_child(b);
        for (pugi::xml_node b : Descendants(cell, "w:bookmarkEnd"))
            b.parent().remove_child(b);
    }
    return added;
}

// Clears what is selected and calls `write` at most once with the place for new content.
// `paragraph` can also be a hyperlink or smart tag around the bookmark; a null `before` means
// append, and a null `runProperties` means no format. The format lives in a local scratch
// document, so `write` has to copy it and not keep the handle.
void TDocxDocument::TData::ReplaceSelection(
    const std::function<void(pugi::xml_node paragraph, pugi::xml_node before, pugi::xml_node runProperties)> &write)
{
    pugi::xml_document scratch;
    switch (Selection.Kind) {
    case Row:
    case Cell: {
        pugi::xml_node cell = Selection.Kind == Row ? Selection.Node.child("w:tc") : Selection.Node;
        if (!cell)
            return;
        // A point at the end of a cell, as set by MoveLeftChar: nothing is cleared, and the new
        // content follows the last paragraph's text in the format of its last run.
        if (Selection.Kind == Cell && !Selection.AtStart) {
            std::vector<pugi::xml_node> paragraphs = Children(cell, "w:p");
            pugi::xml_node p = paragraphs.empty() ? cell.append_child("w:p") : paragraphs.back();
            std::vector<pugi::xml_node> runs;
            AppendRunsOf(p, runs);
            pugi::xml_node format = runs.empty() ? pugi::xml_node() : scratch.append_copy(runs.back().child("w:rPr"));
            write(p, {}, format);
            return;
        }
        ClearCell(cell);
        pugi::xml_node p = cell.child("w:p");
        // The empty run left by ClearCell serves to carry the format and then goes, so that the
        // cell does not keep an empty run ahead of the text. When there is no such run the calls
        // here do nothing.
        pugi::xml_node emptyRun = p.last_child();
        pugi::xml_node format = scratch.append_copy(emptyRun.child("w:rPr"));
        p.remove_child(emptyRun);
        write(p, {}, format);
        return;
    }
    case Position: {
        pugi::xml_node p = Selection.Node;
        std::vector<pugi::xml_node> runs;
        AppendRunsOf(p, runs);
        pugi::xml_node format;
        // At the start the text takes the format of the first run, at the end that of the last, so
        // it matches the text it touches.
        if (!runs.empty())
            format = scratch.append_copy((Selection.AtStart ? runs.front() : runs.back()).child("w:rPr"));
        write(p, Selection.AtStart ? FirstContent(p) : pugi::xml_node(), format);
        return;
    }
    case Bookmark: {
        pugi::xml_node start = Selection.Node;
        pugi::xml_node end = BookmarkEnd(start);
        std::vector<pugi::xml_node> runs = SelectedRuns();
        pugi::xml_node format;
        if (!runs.empty()) {
            format = runs.front().child("w:rPr");
        } else {
            // A collapsed bookmark writes in the format of the text before it, else of the text after it.
            pugi::xml_node p = Ancestor(start, "w:p");
            std::vector<pugi::xml_node> all;
            AppendRunsOf(p, all);
            for (pugi::xml_node run : all) {
                if (Before(run, start))
                    format = run.child("w:rPr");
            }
            if (!format && !all.empty())
                format = all.front().child("w:rPr");
            // A paragraph without a run format still has one for its mark, and text typed there
            // would take it.
            if (!format)
                format = p.child("w:pPr").child("w:rPr");
        }
        // Copied before the runs are removed, since the format may belong to one of them.
        if (format)
            format = scratch.append_copy(format);
        for (pugi::xml_node run : runs)
            run.parent().remove_child(run);
        // Over several paragraphs: what stood between goes, and the end's paragraph joins the start's.
        pugi::xml_node startParagraph = Ancestor(start, "w:p");
        pugi::xml_node endParagraph = end ? Ancestor(end, "w:p") : pugi::xml_node();
        // An end that stands before the start is damage; joining towards it would take the rest of the story.
        if (startParagraph && endParagraph && startParagraph != endParagraph
            && startParagraph.parent() == endParagraph.parent() && Before(startParagraph, endParagraph)) {
            for (pugi::xml_node n = startParagraph.next_sibling(); n && n != endParagraph;) {
                // The next sibling is fetched before the node is removed, because a removed node
                // can no longer be asked for it.
                pugi::xml_node next = n.next_sibling();
                if (!IsName(n, "w:sectPr"))
                    n.parent().remove_child(n);
                n = next;
            }
            for (pugi::xml_node child = endParagraph.first_child(); child;) {
                pugi::xml_node next = child.next_sibling();
                if (!IsName(child, "w:pPr"))
                    startParagraph.append_move(child);
                child = next;
            }
            endParagraph.parent().remove_child(endParagraph);
        }
        pugi::xml_node parent = start.parent();
        if (IsName(parent, "w:p") || IsName(parent, "w:hyperlink") || IsName(parent, "w:smartTag")) {
            // Right after the start mark, so the new text lies inside the bookmark, and going to
            // the same bookmark again replaces it.
            write(parent, start.next_sibling(), format);
        } else {
            // A bookmark between paragraphs, rows or cells: the text goes to the start of the next paragraph.
            pugi::xml_node p;
            for (pugi::xml_node n = NextInOrder(start, false); n && !p; n = NextInOrder(n, false)) {
                if (IsName(n, "w:p"))
                    p = n;
            }
            // No paragraph follows in the story. One is made after the bookmark if its parent is
            // an element that may hold paragraphs; elsewhere nothing is written.
            if (!p
                && (IsName(parent, "w:body") || IsName(parent, "w:tc") || IsName(parent, "w:hdr")
                    || IsName(parent, "w:ftr")))
                p = parent.insert_child_after("w:p", start);
            if (!p)
                return;
            write(p, FirstContent(p), format);
        }
        return;
    }
    }
}

TDocxDocument::TDocxDocument(std::unique_ptr<TData> data)
    : d(std::move(data))
{}
TDocxDocument::~TDocxDocument() = default;

// The result has no file name and counts as modified, so it has to go through SaveAs before Save
// works.
std::unique_ptr<TDocxDocument> TDocxDocument::FromTemplate(const QString &templatePath)
{
    auto data = std::make_unique<TData>();
    data->Load(templatePath, true);
    return std::unique_ptr<TDocxDocument>(new TDocxDocument(std::move(data)));
}

std::unique_ptr<TDocxDocument> TDocxDocument::Open(const QString &fileName)
{
    auto data = std::make_unique<TData>();
    data->Load(fileName, false);
    data->FileName = QFileInfo(fileName).absoluteFilePath();
    return std::unique_ptr<TDocxDocument>(new TDocxDocument(std::move(data)));
}

QString TDocxDocument::FileName() const
{
    return d->FileName;
}

// The name and the modified flag change after the file has been replaced, so a failure leaves the
// document as it was and the call can be repeated.
void TDocxDocument::SaveAs(const QString &fileName)
{
    const QByteArray bytes = WriteZip(d->Serialised(), fileName);
    try {
        ReplaceDocumentFile(fileName, bytes);
    } catch (const EOfficeError &) {
        // An office error goes on as it is; any other Exception is turned into one with the same
        // message, so callers have a single type to handle.
        throw;
    } catch (const Exception &e) {
        throw EOfficeError(e.Message());
    }
    d->FileName = QFileInfo(fileName).absoluteFilePath();
    d->Modified = false;
}

void TDocxDocument::Save()
{
    if (d->FileName.isEmpty())
        throw EOfficeError(QStringLiteral("Документ ещё не сохранён под именем."));
    SaveAs(d->FileName);
}

bool TDocxDocument::IsModified() const
{
    return d->Modified;
}

// Selects the content of the bookmark, in whichever story it is. When the name is not found the
// selection stays where it was.
bool TDocxDocument::GoToBookmark(const QString &name)
{
    pugi::xml_node start = d->BookmarkStart(name);
    if (!start)
        return false;
    d->Selection = TData::TSelection{TData::Bookmark, start, true};
    return true;
}

QStringList TDocxDocument::BookmarkNames() const
{
    QStringList names;
    for (const std::string &part : d->XmlParts()) {
        for (pugi::xml_node start : Descendants(d->Xml(part).document_element(), "w:bookmarkStart"))
            names.append(QString::fromUtf8(start.attribute("w:name").value()));
    }
    return names;
}

void TDocxDocument::InsertText(const QString &text)
{
    // Empty text returns before anything is cleared, so it does not delete the selection;
    // DeleteSelection is there for that.
    if (text.isEmpty())
        return;
    d->ReplaceSelection([&](pugi::xml_node paragraph, pugi::xml_node before, pugi::xml_node format) {
        AppendTextRuns(paragraph, before, format, text);
    });
    d->Modified = true;
}

void TDocxDocument::DeleteSelection()
{
    // A writer that adds nothing leaves just the clearing. At a plain position there is nothing to
    // clear, and the text stays.
    d->ReplaceSelection([](pugi::xml_node, pugi::xml_node, pugi::xml_node) {});
    d->Modified = true;
}

// Moves like the Tab key in a table. In a table of two rows and three cells, the last cell of row
// one leads to the first of row two, and the last cell of row two adds a third row. The whole cell
// is selected, so the next InsertText replaces its content.
void TDocxDocument::NextCell()
{
    pugi::xml_node cell = d->CurrentCell();
    if (!cell)
        throw EOfficeError(QStringLiteral("Курсор документа %1 не в таблице.").arg(d->Source));
    pugi::xml_node row = cell.parent();
    pugi::xml_node next;
    // From a selected row the move goes to the first cell of the next row, not to the second cell
    // of the same one.
    if (d->Selection.Kind == TData::Row) {
        pugi::xml_node nextRow = row.next_sibling("w:tr");
        next = nextRow ? nextRow.child("w:tc") : pugi::xml_node();
    } else {
        next = cell.next_sibling("w:tc");
        if (!next) {
            pugi::xml_node nextRow = row.next_sibling("w:tr");
            next = nextRow ? nextRow.child("w:tc") : pugi::xml_node();
        }
    }
    if (!next) {
        // The table's last child need not be a row, so the search goes back to the last w:tr.
        // There is one, because the current cell stands in a row of this table.
        pugi::xml_node last = row.parent().last_child();
        while (last && !IsName(last, "w:tr"))
            last = last.previous_sibling();
        next = d->AddRowLike(last).child("w:tc");
        d->Modified = true;
    }
    d->Selection = TData::TSelection{TData::Cell, next, true};
}

void TDocxDocument::PrevCell()
{
    pugi::xml_node cell = d->CurrentCell();
    if (!cell)
        throw EOfficeError(QStringLiteral("Курсор документа %1 не в таблице.").arg(d->Source));
    // From a selected row the move goes straight to the last cell of the row above.
    pugi::xml_node previous = d->Selection.Kind == TData::Row ? pugi::xml_node() : cell.previous_sibling("w:tc");
    if (!previous) {
        pugi::xml_node previousRow = cell.parent().previous_sibling("w:tr");
        previous = previousRow ? previousRow.last_child() : pugi::xml_node();
        while (previous && !IsName(previous, "w:tc"))
            previous = previous.previous_sibling();
    }
    // Before the first cell the selection stays, as the word processor does.
    if (previous)
        d->Selection = TData::TSelection{TData::Cell, previous, true};
}

// Steps back across paragraph borders, not across characters. Its main use is to get from the
// paragraph after a table to the end of the table's last cell. A selected cell or row is left
// alone.
void TDocxDocument::MoveLeftChar()
{
    TData::TSelection &selection = d->Selection;
    if (selection.Kind == TData::Bookmark) {
        pugi::xml_node p = Ancestor(selection.Node, "w:p");
        // A selected bookmark collapses to the start of its paragraph, and this uses up the step.
        if (p)
            selection = TData::TSelection{TData::Position, p, true};
        return;
    }
    if (selection.Kind != TData::Position)
        return;
    pugi::xml_node p = selection.Node;
    // The end of an empty paragraph is the same point as its start, so there the step goes on to
    // the previous block.
    if (!selection.AtStart && HasText(p)) {
        // Somewhere inside the paragraph; we keep no character offsets, so the point stays in it.
        return;
    }
    pugi::xml_node previous = p.previous_sibling();
    while (previous && previous.type() != pugi::node_element)
        previous = previous.previous_sibling();
    if (IsName(previous, "w:tbl")) {
        std::vector<pugi::xml_node> rows = Children(previous, "w:tr");
        if (!rows.empty()) {
            std::vector<pugi::xml_node> cells = Children(rows.back(), "w:tc");
            if (!cells.empty())
                selection = TData::TSelection{TData::Cell, cells.back(), false};
        }
    } else if (IsName(previous, "w:p")) {
        selection = TData::TSelection{TData::Position, previous, false};
    }
}

void TDocxDocument::GoToStart()
{
    pugi::xml_node story = d->Story();
    // Paragraphs in table cells count too, so the start can lie inside a table. A story without
    // paragraphs leaves the selection unchanged.
    std::vector<pugi::xml_node> paragraphs = Descendants(story, "w:p");
    if (!paragraphs.empty())
        d->Selection = TData::TSelection{TData::Position, paragraphs.front(), true};
}

void TDocxDocument::GoToEnd()
{
    pugi::xml_node story = d->Story();
    std::vector<pugi::xml_node> paragraphs = Descendants(story, "w:p");
    if (!paragraphs.empty())
        d->Selection = TData::TSelection{TData::Position, paragraphs.back(), false};
}

void TDocxDocument::SelectRow()
{
    pugi::xml_node cell = d->CurrentCell();
    if (!cell)
        throw EOfficeError(QStringLiteral("Курсор документа %1 не в таблице.").arg(d->Source));
    d->Selection = TData::TSelection{TData::Row, cell.parent(), true};
}

// Works on a row chosen by SelectRow; any other selection, or a row with a single cell, is left as
// it is. The row stays selected afterwards.
void TDocxDocument::MergeCells()
{
    if (d->Selection.Kind != TData::Row)
        return;
    pugi::xml_node row = d->Selection.Node;
    std::vector<pugi::xml_node> cells = Children(row, "w:tc");
    if (cells.size() < 2)
        return;
    pugi::xml_node first = cells.front();
    int span = 0;
    long long width = 0;
    bool widthsAdd = true;
    for (pugi::xml_node cell : cells) {
        // The merged cell has to cover the same number of grid columns as before, so spans are
        // added up: cells spanning 2, 1 and 1 give 4.
        span += std::max(1, cell.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1));
        pugi::xml_node w = cell.child("w:tcPr").child("w:tcW");
        // Widths can be added only when all of them are in twentieths of a point, which is also
        // the meaning of a missing type: 2000 and 3000 give 5000. With one cell in another unit,
        // or without a width, the first cell's own width is left.
        if (w && std::strcmp(w.attribute("w:type").as_string("dxa"), "dxa") == 0)
            width += w.attribute("w:w").as_llong(0);
        else
            widthsAdd = false;
    }
    // The merged cell holds the paragraphs of every cell that had text.
    for (size_t i = 1; i < cells.size(); ++i) {
        for (pugi::xml_node p : Children(cells[i], "w:p")) {
            if (HasText(p))
                first.append_copy(p);
        }
        row.remove_child(cells[i]);
    }
    // A merged row is a heading across the table: a list number of the cell it began with would count it as a
    // row of the list and skip a number there.
    for (pugi::xml_node p : Children(first, "w:p"))
        p.child("w:pPr").remove_child("w:numPr");
    pugi::xml_node tcPr = PropertiesOf(first, "w:tcPr");
    // append_attribute() adds without looking for an existing attribute of that name, so the old
    // value is removed first or w:val would stand there twice.
    OrderedChild(tcPr, "w:gridSpan", TcPrOrder).remove_attribute("w:val");
    tcPr.child("w:gridSpan").append_attribute("w:val") = span;
    if (widthsAdd) {
        pugi::xml_node w = OrderedChild(tcPr, "w:tcW", TcPrOrder);
        w.remove_attribute("w:w");
        w.remove_attribute("w:type");
        w.append_attribute("w:w") = width;
        w.append_attribute("w:type") = "dxa";
    }
    d->Modified = true;
}

void TDocxDocument::CenterParagraphs()
{
    for (pugi::xml_node p : d->SelectedParagraphs()) {
        // Through the order table, because w:jc has to stand before elements such as w:rPr that
        // may already be there.
        pugi::xml_node jc = OrderedChild(PropertiesOf(p, "w:pPr"), "w:jc", PPrOrder);
        jc.remove_attribute("w:val");
        jc.append_attribute("w:val") = "center";
    }
    d->Modified = true;
}

void TDocxDocument::ToggleKeepWithNext()
{
    const std::vector<pugi::xml_node> paragraphs = d->SelectedParagraphs();
    auto on = [](pugi::xml_node p) {
        pugi::xml_node k = p.child("w:pPr").child("w:keepNext");
        if (!k)
            return false;
        // The element without a value means on, so the missing attribute is read as "true".
        const std::string value = k.attribute("w:val").as_string("true");
        return value != "0" && value != "false" && value != "off";
    };
    // A mixed selection is first switched on as a whole, and the next call switches it off. The
    // test for an empty list is needed because all_of is true for one.
    const bool allOn = !paragraphs.empty() && std::all_of(paragraphs.begin(), paragraphs.end(), on);
    for (pugi::xml_node p : paragraphs) {
        pugi::xml_node pPr = PropertiesOf(p, "w:pPr");
        if (allOn) {
            pPr.remove_child("w:keepNext");
        } else {
            pugi::xml_node k = OrderedChild(pPr, "w:keepNext", PPrOrder);
            // Switching on means having the element with no value, so a "0" left on an existing
            // one is taken away.
            k.remove_attribute("w:val");
        }
    }
    d->Modified = true;
}

void TDocxDocument::OpenPageHeader()
{
    if (d->FirstHeaderPart.empty())
        return;
    // The flag has to be set before GoToStart, which asks Story() for the root to search.
    d->InHeader = true;
    GoToStart();
}

void TDocxDocument::ClosePageHeader()
{
    // Goes to the start of the body, not back to where the selection was before the header was
    // opened.
    d->InHeader = false;
    GoToStart();
}

void TDocxDocument::InsertPageNumber()
{
    // The number stored in the field as its current result, shown until a word processor computes
    // the field: the first page's number, or 1 when none is set.
    const QByteArray shown = QByteArray::number(std::max(1, FirstPageNumber()));
    d->ReplaceSelection([&](pugi::xml_node paragraph, pugi::xml_node before, pugi::xml_node format) {
        auto run = [&] {
            // `before` stays the same node for all the runs, so each new run lands behind the one
            // made just before it and the parts of the field keep their order.
            pugi::xml_node r = before ? paragraph.insert_child_before("w:r", before) : paragraph.append_child("w:r");
            if (format)
                r.append_copy(format);
            return r;
        };
        // A field is a sequence of runs: begin, instruction, separator, shown result, end. It is
        // incomplete if one is missing or out of order.
        run().append_child("w:fldChar").append_attribute("w:fldCharType") = "begin";
        pugi::xml_node instr = run().append_child("w:instrText");
        instr.append_attribute("xml:space") = "preserve";
        instr.text().set(" PAGE ");
        run().append_child("w:fldChar").append_attribute("w:fldCharType") = "separate";
        run().append_child("w:t").text().set(shown.constData());
        run().append_child("w:fldChar").append_attribute("w:fldCharType") = "end";
    });
    d->Modified = true;
}

void TDocxDocument::SetFirstPageNumber(int number)
{
    std::vector<pugi::xml_node> sections = Descendants(d->Body(), "w:sectPr");
    // A document without section properties gets them as the last child of the body, where the
    // schema expects them.
    pugi::xml_node sectPr = sections.empty() ? d->Body().append_child("w:sectPr") : sections.front();
    pugi::xml_node numbering = OrderedChild(sectPr, "w:pgNumType", SectPrOrder);
    numbering.remove_attribute("w:start");
    // Zero or a negative number removes the setting, and FirstPageNumber then returns 0.
    if (number > 0)
        numbering.append_attribute("w:start") = number;
    d->Modified = true;
}

int TDocxDocument::FirstPageNumber() const
{
    std::vector<pugi::xml_node> sections = Descendants(d->Body(), "w:sectPr");
    if (sections.empty())
        return 0;
    return sections.front().child("w:pgNumType").attribute("w:start").as_int(0);
}

QByteArray TDocxDocument::PartXml(const QString &partName) const
{
    // Taken from the serialised package, so it shows edits that have not been saved yet; a name
    // that is not in the package gives empty bytes.
    for (const auto &[name, bytes] : d->Serialised()) {
        if (QString::fromStdString(name) == partName)
            return bytes;
    }
    return {};
}

QStringList TDocxDocument::PartNames() const
{
    QStringList names;
    for (const TData::TPart &part : d->Parts)
        names.append(QString::fromStdString(part.Name));
    return names;
}

QString TDocxDocument::SelectionText() const
{
    switch (d->Selection.Kind) {
    case TData::Cell:
    case TData::Row: {
        QString text;
        std::vector<pugi::xml_node> paragraphs = Descendants(d->Selection.Node, "w:p");
        for (size_t i = 0; i < paragraphs.size(); ++i) {
            // A line feed goes between paragraphs, across the cells of a row as well, so an empty
            // paragraph leaves an empty line.
            if (i)
                text.append(u'\n');
            std::vector<pugi::xml_node> runs;
            AppendRunsOf(paragraphs[i], runs);
            for (pugi::xml_node r : runs)
                text.append(RunText(r));
        }
        return text;
    }
    case TData::Position: {
        return QString();
    }
    case TData::Bookmark: {
        QString text;
        pugi::xml_node last;
        for (pugi::xml_node run : d->SelectedRuns()) {
            pugi::xml_node p = Ancestor(run, "w:p");
            // The line feed is added when the paragraph changes from one run to the next, so a
            // paragraph without runs inside the bookmark leaves no empty line here.
            if (last && p != last)
                text.append(u'\n');
            last = p;
            text.append(RunText(run));
        }
        return text;
    }
    }
    return {};
}
