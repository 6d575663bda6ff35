// The classes of the page model that own what they hold (runs, cells,
// rows, graphics, blocks) cannot be copied: a copy would share what the
// original frees, and free it a second time. The checks are made by the
// compiler; this file fails to build when one of the classes gains a copy.
#include "engine/layout/book.h"
#include "engine/layout/imageblock.h"
#include "engine/layout/page.h"
#include "engine/layout/pagepipeline.h"
#include "engine/layout/tableblock.h"
#include "engine/layout/textblock.h"

#include <memory>
#include <type_traits>

namespace {

template <class T>
constexpr bool kOwnerOnly = !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T>;

static_assert(kOwnerOnly<TextBlock>);
static_assert(kOwnerOnly<TableBlock>);
static_assert(kOwnerOnly<TableBlock::TableR>);
static_assert(kOwnerOnly<TableBlock::TableCol>);
static_assert(kOwnerOnly<GraphicBlock>);
static_assert(kOwnerOnly<Page>);
static_assert(kOwnerOnly<Book>);
static_assert(kOwnerOnly<PagePipeline>);

// Records and blocks are handed over as owners.
static_assert(std::is_same_v<decltype(scaleText(nullptr, 1, 1, 0)), std::unique_ptr<Text>>);
static_assert(std::is_same_v<decltype(std::declval<TextBlock&>().SplitAt(0)), std::unique_ptr<TextBlock>>);
static_assert(std::is_same_v<decltype(std::declval<const TextBlock&>().getElements()),
                             const std::vector<std::unique_ptr<Text>>&>);
// Pages pass from the analysing thread to the writer's and back as owners.
static_assert(std::is_same_v<PagePipeline::Analyse::result_type, std::unique_ptr<Page>>);
static_assert(std::is_same_v<decltype(std::declval<PagePipeline&>().take(0)), std::unique_ptr<Page>>);

} // namespace
