// The page map of a document: its page tree walked once (from the file,
// where the file writes its page objects plainly, else through MuPDF),
// handed from one opening of a file to another, dropped before the
// document, and the pages loaded through it. Plain frames, as in
// mupdf_safe.cpp: MuPDF's errors are caught in the frame that calls it.
#include "page_tree.h"

#include "page_limits.h"
#include "page_node.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace parser_detail {

namespace {

// The table entry of object `num`, or null for a number outside the file's
// table (a damaged file may name one): asking MuPDF for such an entry grows
// its table in place and leaves the file's index of it behind.
pdf_xref_entry* EntryInTable(fz_context* ctx, pdf_document* doc, int num)
{
    if (num <= 0 || num >= pdf_xref_len(ctx, doc))
        return nullptr;
    return pdf_get_xref_entry_no_null(ctx, doc, num);
}

// Walks the page tree under `node` as MuPDF maps it (a node of type Pages
// holds kids, one of type Page is a page): marks the inner nodes and counts
// the pages. May throw MuPDF's error. A node met a second time (a shared or
// looping subtree) sets `again` and is not walked twice; a tree deeper than
// any real one ends the walk there and sets it too. So does a page written
// into its parent's kids rather than as an object of its own: a map, which
// finds pages by their object numbers, cannot hold it.
void WalkPageTree(fz_context* ctx, pdf_document* doc, pdf_obj* node, int depth, int* pages,
                  int* again)
{
    pdf_obj* type = pdf_dict_get(ctx, node, PDF_NAME(Type));
    if (pdf_name_eq(ctx, type, PDF_NAME(Page))) {
        ++*pages;
        if (!pdf_is_indirect(ctx, node))
            *again = 1;
        return;
    }
    if (!pdf_name_eq(ctx, type, PDF_NAME(Pages)))
        return;
    if (depth > 64 || !pdf_is_indirect(ctx, node)) {
        *again = 1;
        return;
    }
    pdf_xref_entry* entry = EntryInTable(ctx, doc, pdf_to_num(ctx, node));
    if (!entry || entry->marked) {
        *again = 1;
        return;
    }
    entry->marked = 1;
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    const int n = pdf_array_len(ctx, kids);
    for (int i = 0; i < n; ++i)
        WalkPageTree(ctx, doc, pdf_array_get(ctx, kids, i), depth + 1, pages, again);
}


// Bytes read of a page tree node's object: most page dictionaries fit in
// the first read; one that does not is read again up to the most, and a
// longer one is left to MuPDF.
constexpr std::size_t kNodeFirstBytes = 1024;
constexpr std::size_t kNodeBytes = 4096;

// A walk of the page tree that reads the type of the nodes MuPDF has not
// parsed from the file (ReadPageNode).
struct TreeWalk {
    std::vector<int> pages;    // page objects in page order
    std::vector<int> marked;   // entries of the table this walk marked
    unsigned char bytes[kNodeBytes];
};

// The type of page tree node `node`, an indirect object: MuPDF's reading
// when it has parsed the object already, else the file's bytes where the
// table places it. May throw MuPDF's error.
PageNode NodeType(fz_context* ctx, pdf_document* doc, pdf_obj* node, TreeWalk* walk)
{
    const int num = pdf_to_num(ctx, node);
    pdf_xref_entry* entry = EntryInTable(ctx, doc, num);
    if (!entry)
        return PageNode::Unknown;
    if (entry->obj) {
        pdf_obj* type = pdf_dict_get(ctx, node, PDF_NAME(Type));
        if (pdf_name_eq(ctx, type, PDF_NAME(Page)))
            return PageNode::Page;
        return pdf_name_eq(ctx, type, PDF_NAME(Pages)) ? PageNode::Pages : PageNode::Unknown;
    }
    if (entry->type != 'n' || entry->ofs <= 0 || !doc->file)
        return PageNode::Unknown;
    for (std::size_t want = kNodeFirstBytes;; want = sizeof walk->bytes) {
        fz_seek(ctx, doc->file, entry->ofs, SEEK_SET);
        const std::size_t n = fz_read(ctx, doc->file, walk->bytes, want);
        const PageNode type = ReadPageNode(walk->bytes, n, num, entry->gen);
        if (type != PageNode::Unknown || n < want || want == sizeof walk->bytes)
            return type;
    }
}

// Walks the kids of the Pages node `node` in the order WalkPageTree and
// MuPDF's map take them, marking the inner nodes and listing the pages.
// False at the first node it cannot tell, one met twice, one not an
// indirect object, or a tree deeper than any real one. May throw MuPDF's
// error.
bool WalkKids(fz_context* ctx, pdf_document* doc, pdf_obj* node, int depth, TreeWalk* walk)
{
    if (depth > 64 || !pdf_is_indirect(ctx, node))
        return false;
    const int num = pdf_to_num(ctx, node);
    pdf_xref_entry* entry = EntryInTable(ctx, doc, num);
    if (!entry || entry->marked)
        return false;
    entry->marked = 1;
    walk->marked.push_back(num);
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    const int n = pdf_array_len(ctx, kids);
    for (int i = 0; i < n; ++i) {
        pdf_obj* kid = pdf_array_get(ctx, kids, i);
        if (!pdf_is_indirect(ctx, kid))
            return false;
        switch (NodeType(ctx, doc, kid, walk)) {
        case PageNode::Page:
            walk->pages.push_back(pdf_to_num(ctx, kid));
            break;
        case PageNode::Pages:
            if (!WalkKids(ctx, doc, kid, depth + 1, walk))
                return false;
            break;
        case PageNode::Unknown:
            return false;
        }
    }
    return true;
}

// Plain frame: the walk from the catalogue, with its checks of the page
// count as SafeLoadPageTree makes them.
bool WalkFromFile(fz_context* ctx, pdf_document* doc, TreeWalk* walk)
{
    volatile int ok = 0;
    fz_try(ctx)
    {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        const int rootNum = pdf_to_num(ctx, root);
        if (pdf_xref_entry* entry = pdf_is_indirect(ctx, root) ? EntryInTable(ctx, doc, rootNum)
                                                               : nullptr;
            entry && !entry->marked) {
            entry->marked = 1;
            walk->marked.push_back(rootNum);
        }
        pdf_obj* top = pdf_dict_get(ctx, root, PDF_NAME(Pages));
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, top, PDF_NAME(Type)), PDF_NAME(Pages)) &&
            WalkKids(ctx, doc, top, 0, walk)) {
            const auto pages = static_cast<std::int64_t>(walk->pages.size());
            ok = pages > 0 && pages == pdf_count_pages(ctx, doc) && pages <= pdf_xref_len(ctx, doc);
        }
    }
    fz_catch(ctx) ok = 0;
    return ok != 0;
}

// Plain frame: takes back the marks of a walk that was given up.
void Unmark(fz_context* ctx, pdf_document* doc, const int* nums, std::size_t count)
{
    fz_try(ctx)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (pdf_xref_entry* entry = EntryInTable(ctx, doc, nums[i]))
                entry->marked = 0;
        }
    }
    fz_catch(ctx) {}
}

// Gives the document the page map without MuPDF parsing its page objects:
// the type of every page tree node it has not parsed is read from the file
// (ReadPageNode), and the map is the one MuPDF's own walk makes of the same
// tree, with the same nodes marked. False, with the document as it was,
// for a tree it cannot read so (a node kept in an object stream, written
// in a way the reader leaves to MuPDF, or met twice); MuPDF then walks it.
bool MapFromFile(fz_context* ctx, fz_document* fdoc, pdf_document* doc)
{
    auto walk = std::make_unique<TreeWalk>();
    bool ok = WalkFromFile(ctx, doc, walk.get());
    if (ok) {
        // The map by object, sorted, also shows a page object met twice.
        PageTreeMap map;
        map.pageObjects = walk->pages;
        map.byObject.reserve(walk->pages.size());
        for (std::size_t i = 0; i < walk->pages.size(); ++i)
            map.byObject.push_back(pdf_rev_page_map{static_cast<int>(i), walk->pages[i]});
        std::sort(map.byObject.begin(), map.byObject.end(),
                  [](const pdf_rev_page_map& a, const pdf_rev_page_map& b) { return a.object < b.object; });
        ok = std::adjacent_find(map.byObject.begin(), map.byObject.end(),
                                [](const pdf_rev_page_map& a, const pdf_rev_page_map& b) {
                                    return a.object == b.object;
                                }) == map.byObject.end() &&
             SafeAdoptPageTree(ctx, fdoc, map);
    }
    if (!ok)
        Unmark(ctx, doc, walk->marked.data(), walk->marked.size());
    return ok;
}

} // namespace

bool SafeLoadPageTree(fz_context* ctx, fz_document* fdoc, bool* marked, bool* pagesParsed)
{
    *marked = false;
    *pagesParsed = false;
    pdf_document* doc = pdf_document_from_fz_document(ctx, fdoc);
    if (!doc)
        return false;
    if (MapFromFile(ctx, fdoc, doc)) {
        *marked = true;
        return true;
    }
    *pagesParsed = true;
    // The catalogue and the inner nodes of the tree are read for every page
    // (the page count, inherited attributes): they are marked to stay parsed
    // when SafeClearParsedObjects lets the rest go. The pages are counted
    // on the way: MuPDF sizes its map by the count the tree claims and
    // fills only the pages it finds, so a tree whose count lies, or that
    // shares or loops, keeps the walk.
    volatile int pages = 0, again = 0, claimed = -1, objects = 0;
    volatile int walked = 1;
    fz_try(ctx)
    {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        if (pdf_xref_entry* entry = pdf_is_indirect(ctx, root)
                                        ? EntryInTable(ctx, doc, pdf_to_num(ctx, root))
                                        : nullptr)
            entry->marked = 1;
        int n = 0, twice = 0;
        WalkPageTree(ctx, doc, pdf_dict_get(ctx, root, PDF_NAME(Pages)), 0, &n, &twice);
        pages = n;
        again = twice;
        claimed = pdf_count_pages(ctx, doc);
        objects = pdf_xref_len(ctx, doc);
    }
    fz_catch(ctx) walked = 0;
    if (!walked || again || pages != claimed || pages <= 0 || pages > objects)
        return false;
    volatile int ok = 1;
    fz_try(ctx) pdf_load_page_tree(ctx, doc);
    fz_catch(ctx) ok = 0;
    *marked = ok != 0;
    return ok != 0;
}

PageTreeMap SafeCopyPageTree(fz_context* ctx, fz_document* fdoc)
{
    PageTreeMap map;
    pdf_document* doc = pdf_document_from_fz_document(ctx, fdoc);
    if (!doc || !doc->fwd_page_map || !doc->rev_page_map || doc->map_page_count <= 0)
        return map;
    const int n = doc->map_page_count;
    map.pageObjects.assign(doc->fwd_page_map, doc->fwd_page_map + n);
    map.byObject.assign(doc->rev_page_map, doc->rev_page_map + n);
    // The marks of the table: the catalogue and the inner nodes of the tree.
    // Reading an entry of the table never parses or adds anything.
    const int len = pdf_xref_len(ctx, doc);
    fz_try(ctx)
    {
        for (int num = 1; num < len; ++num) {
            if (pdf_xref_entry* entry = EntryInTable(ctx, doc, num); entry && entry->marked)
                map.kept.push_back(num);
        }
    }
    fz_catch(ctx)
    {
        map.pageObjects.clear();
    }
    return map;
}

bool SafeAdoptPageTree(fz_context* ctx, fz_document* fdoc, const PageTreeMap& map)
{
    pdf_document* doc = pdf_document_from_fz_document(ctx, fdoc);
    const int n = static_cast<int>(map.pageObjects.size());
    if (!doc || doc->fwd_page_map || n <= 0 || map.byObject.size() != map.pageObjects.size())
        return false;
    volatile int ok = 1;
    int* volatile forward = nullptr;
    pdf_rev_page_map* volatile reverse = nullptr;
    fz_try(ctx)
    {
        const int len = pdf_xref_len(ctx, doc);
        if (pdf_count_pages(ctx, doc) != n)
            ok = 0;
        for (int i = 0; ok && i < n; ++i) {
            if (map.pageObjects[i] <= 0 || map.pageObjects[i] >= len)
                ok = 0;
        }
        for (std::size_t i = 0; ok && i < map.kept.size(); ++i) {
            if (!EntryInTable(ctx, doc, map.kept[i]))
                ok = 0;
        }
        if (ok) {
            forward = fz_malloc_array(ctx, n, int);
            reverse = fz_malloc_array(ctx, n, pdf_rev_page_map);
            for (int num : map.kept)
                EntryInTable(ctx, doc, num)->marked = 1;
        }
    }
    fz_catch(ctx) ok = 0;
    if (!ok) {
        fz_free(ctx, forward);
        fz_free(ctx, reverse);
        return false;
    }
    std::copy(map.pageObjects.begin(), map.pageObjects.end(), forward);
    std::copy(map.byObject.begin(), map.byObject.end(), reverse);
    // As after one pdf_load_page_tree: SafeDropPageTree's one
    // pdf_drop_page_tree frees the map.
    doc->fwd_page_map = forward;
    doc->rev_page_map = reverse;
    doc->map_page_count = n;
    doc->page_map_nesting = 1;
    return true;
}

void SafeDropPageTree(fz_context* ctx, fz_document* fdoc)
{
    pdf_document* doc = pdf_document_from_fz_document(ctx, fdoc);
    if (!doc)
        return;
    fz_try(ctx)
    {
        // Look-ups made inside MuPDF (outline and link targets) keep page
        // objects too (see LoadPage). With the document about to go and no
        // page open, the table's copy of a page object holds its only real
        // reference; every copy, in each section of the table, is settled.
        if (doc->fwd_page_map) {
            for (int x = 0; x < doc->num_xref_sections; ++x) {
                for (pdf_xref_subsec* sub = doc->xref_sections[x].subsec; sub; sub = sub->next) {
                    for (int i = 0; i < doc->map_page_count; ++i) {
                        const int num = doc->fwd_page_map[i];
                        if (num < sub->start || num - sub->start >= sub->len)
                            continue;
                        pdf_obj* obj = sub->table[num - sub->start].obj;
                        while (obj && pdf_obj_refs(ctx, obj) > 1)
                            pdf_drop_obj(ctx, obj);
                    }
                }
            }
        }
        pdf_drop_page_tree(ctx, doc);
    }
    fz_catch(ctx) {}
}

fz_page* LoadPage(fz_context* ctx, fz_document* fdoc, int n)
{
    // Finding a page through the page map (MuPDF 1.21) takes a reference to
    // the page object that it never gives back, which would keep every page
    // object read in memory to the end. The page object is held here across
    // the load, and what the load added beyond the page's own reference is
    // given back. A page that was open already comes back without a look-up
    // and adds nothing.
    // What the page draws is checked for its depth first: loading it
    // descends into all of it.
    pdf_document* doc = pdf_document_from_fz_document(ctx, fdoc);
    if (!doc || !doc->fwd_page_map || n < 0 || n >= doc->map_page_count ||
        doc->fwd_page_map[n] <= 0) {
        // Without a page map the look-up keeps no reference (see above).
        if (doc && !doc->fwd_page_map)
            CheckPageNesting(ctx, pdf_lookup_page_obj(ctx, doc, n));
        return fz_load_page(ctx, fdoc, n);
    }
    pdf_obj* obj = pdf_load_object(ctx, doc, doc->fwd_page_map[n]);
    if (!obj)
        return fz_load_page(ctx, fdoc, n);
    const int before = pdf_obj_refs(ctx, obj);
    fz_page* volatile page = nullptr;
    fz_try(ctx)
    {
        CheckPageNesting(ctx, obj);
        page = fz_load_page(ctx, fdoc, n);
    }
    fz_always(ctx)
    {
        int extra = pdf_obj_refs(ctx, obj) - before;
        if (page && extra > 0)
            --extra;   // the page's own
        while (extra-- > 0)
            pdf_drop_obj(ctx, obj);
        pdf_drop_obj(ctx, obj);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return page;
}

} // namespace parser_detail
