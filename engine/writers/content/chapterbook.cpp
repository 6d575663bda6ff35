/*
 * Owns chapters in creation order and links them into trees by rewiring their sibling, first-child
 * and parent pointers. insertChapter and removeChapter only change links, and deleteChapter
 * unlinks before it frees. addPageChapters builds a flat top-level chain in page order by
 * inserting each new chapter after the one made before it.
 */
#include "engine/writers/content/chapterbook.h"

#include "engine/layout/strutil.h"
#include "engine/writers/content/chapter.h"

#include <algorithm>

ChapterBook::ChapterBook() = default;

ChapterBook::~ChapterBook() = default;

Chapter* ChapterBook::createNewChapter(const std::string& name)
{
    // keep moves the chapter into the owned list and hands back the raw pointer; the constructor
    // has already taken the next counter values as ids.
    return keep(std::make_unique<Chapter>(name));
}

void ChapterBook::addPageChapters(int count, const std::function<Page*(int)>& pageAt,
                                  const std::function<Section*(Page*)>& section,
                                  const std::function<void(Chapter*)>& made)
{
    // Null for the first page, so its chapter becomes the head; each later chapter is put right
    // after its predecessor.
    Chapter* previous = nullptr;
    int n = 1;
    for (int i = 0; i < count; ++i) {
        Page* page = pageAt(i);
        if (!page)
            break;   // cancelled
        // n only grows when a chapter is made, so pages 0, 1, 2 give the names "1", "2", "3".
        Chapter* chapter = createNewChapter(int2str(n++));
        chapter->AddContent(section(page));
        insertChapter(nullptr, previous, chapter);
        previous = chapter;
        if (made)
            made(chapter);
    }
}

bool ChapterBook::insertChapter(Chapter* parent, Chapter* after, Chapter* chapter)
{
    if (!chapter)
        return false;
    chapter->setParent(parent);
    if (after) {
        // Splices in after `after`: with a→c and after = a, inserting b gives a→b→c.
        chapter->setSibling(after->getSibling());
        after->setSibling(chapter);
    } else if (parent) {
        chapter->setSibling(parent->getFirstChild());
        parent->setFirstChild(chapter);
    } else {
        chapter->setSibling(firstChapter);
        firstChapter = chapter;
    }
    return true;
}

bool ChapterBook::removeChapter(Chapter* parent, Chapter* previous, Chapter* chapter)
{
    if (!chapter)
        return false;
    if (previous) {
        previous->setSibling(chapter->getSibling());
    } else if (parent) {
        parent->setFirstChild(chapter->getSibling());
    } else if (firstChapter == chapter) {
        firstChapter = chapter->getSibling();
    }
    chapter->setSibling(nullptr);
    chapter->setParent(nullptr);
    return true;
}

bool ChapterBook::deleteChapter(Chapter* parent, Chapter* previous, Chapter* chapter)
{
    if (!removeChapter(parent, previous, chapter))
        return false;
    // Erasing the unique_ptr deletes the chapter; a chapter this book did not make is only
    // unlinked.
    auto it = std::find_if(chapters.begin(), chapters.end(),
                           [chapter](const std::unique_ptr<Chapter>& c) { return c.get() == chapter; });
    if (it != chapters.end())
        chapters.erase(it);
    return true;
}
