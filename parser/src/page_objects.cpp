// The page object classes.
#include "internal.h"

#include "utf8.h"

#include "base/bounds.h"

#include <cmath>

using parser_detail::ObjectAccess;

CollectBase::CollectBase() = default;
CollectBase::~CollectBase() = default;
CollectBase::CollectBase(const CollectBase&) = default;
CollectBase& CollectBase::operator=(const CollectBase&) = default;

TextCollect::TextCollect() = default;

// Members that the initialiser list does not set are assigned in the body; the run's width and
// height start as the text's own width and height.
TextCollect::TextCollect(const Fields& fields)
    : text_(fields.text),
      fontName_(fields.fontName),
      fontFamily_(fields.fontFamily),
      fontSize_(fields.fontSize),
      width_(fields.width),
      height_(fields.height),
      wordGap_(fields.wordGap),
      bold_(fields.bold),
      italic_(fields.italic),
      spaceBefore_(fields.spaceBefore),
      invisible_(fields.invisible),
      direction_(fields.direction),
      color_(fields.color)
{
    matrix_ = fields.matrix;
    runWidth = fields.width;
    runHeight = fields.height;
}

// An index past the end gives a shared default point rather than failing, so callers can read any
// index without checking the count first.
const PathPoint& GraphPath::GetAt(unsigned i) const
{
    static const PathPoint none;
    return i < points_.size() ? points_[i] : none;
}

// Top is the largest y and bottom the smallest. For points (1,5) and (3,2): left 1, right 3, top
// 5, bottom 2. With no points it returns false and leaves the outputs untouched.
bool GraphPath::GetRegion(double& left, double& top, double& right, double& bottom) const
{
    if (points_.empty())
        return false;
    left = right = points_[0].x;
    top = bottom = points_[0].y;
    for (const PathPoint& p : points_) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    return true;
}

// The union of the boxes of all paths that have points. The outputs change only when at least one
// such path exists, and the result says whether one did.
bool GraphicsCollect::GetRegion(double& left, double& top, double& right, double& bottom) const
{
    bounds::Box box;
    for (const GraphPath& p : paths_) {
        double l, t, r, b;
        if (p.GetRegion(l, t, r, b))
            box.Add(l, b, r, t);
    }
    if (box.any) {
        left = box.minX;
        top = box.maxY;
        right = box.maxX;
        bottom = box.minY;
    }
    return box.any;
}

// A negative or out-of-range index gives a shared empty path instead of failing.
const GraphPath& GraphicsCollect::GetPaintPath(int i) const
{
    static const GraphPath none;
    return i >= 0 && static_cast<std::size_t>(i) < paths_.size() ? paths_[i] : none;
}

ImageCollect::ImageCollect(const wchar_t* path)
{
    if (path)
        imagePath_ = path;
}

ImageCollect::ImageCollect(const std::wstring& path) : imagePath_(path) {}

ImageCollect::~ImageCollect() = default;

// The image file is written only when a path is first asked for, and only once, because the
// written flag is checked before writing. When writing fails, both paths are emptied so the
// getters report no file.
void ImageCollect::Materialise() const
{
    if (!source_)
        return;
    if (!source_->written && !source_->Write()) {
        // No file was made: the picture names none.
        imagePath_.clear();
        maskPath_.clear();
    }
}

const std::wstring& ImageCollect::GetImagePath() const
{
    Materialise();
    return imagePath_;
}

// Without a mask the image is not written at all; a failed write also gives null.
const wchar_t* ImageCollect::GetMaskPath() const
{
    if (!hasMask_)
        return nullptr;
    Materialise();
    return maskPath_.empty() ? nullptr : maskPath_.c_str();
}

// Always succeeds; the sizes are those last set through ObjectAccess.
bool ImageCollect::GetImageSizeInPdf(int& width, int& height) const
{
    width = sizeW_;
    height = sizeH_;
    return true;
}

// A transposing turn swaps the sides: a stored 100 by 50 image reports 50 by 100.
bool ImageCollect::GetPixelSize(int& width, int& height) const
{
    if (!source_ || !source_->image)
        return false;
    const bool turned = source_->turn.transpose;
    width = turned ? source_->image->h : source_->image->w;
    height = turned ? source_->image->w : source_->image->h;
    return true;
}

void LinkCollect::GetRect(double& x, double& y, double& width, double& height) const
{
    x = x_;
    y = y_;
    width = w_;
    height = h_;
}

namespace parser_detail {

// The paths are read from src before it is moved into the image. Without a mask the mask path is
// left empty.
void ObjectAccess::SetImage(ImageCollect& i, std::shared_ptr<ImageSource> src, bool hasMask, int w,
                            int h)
{
    i.imagePath_ = FromUtf8(src->imagePath);
    i.maskPath_ = hasMask ? FromUtf8(src->maskPath) : std::wstring();
    i.hasMask_ = hasMask;
    i.sizeW_ = w;
    i.sizeH_ = h;
    i.source_ = std::move(src);
}

// A record still shared with another owner is not handed back: t only lets go of it and the result
// is null.
std::shared_ptr<DrawRef> ObjectAccess::ResetText(TextCollect& t)
{
    // Moved, not copied: the record is touched once, without the atomic
    // updates of its count that a copy and a release would make.
    std::shared_ptr<DrawRef> ref;
    if (t.draw_ && t.draw_.use_count() == 1)
        ref = std::const_pointer_cast<DrawRef>(std::move(t.draw_));
    t.draw_.reset();
    t.matrix_ = ParserMatrix{};
    t.id_ = 0;
    t.runWidth = 0.0;
    t.runHeight = 0.0;
    t.text_.clear();
    t.fontName_.clear();
    t.fontSize_ = 0.0;
    t.width_ = 0.0;
    t.height_ = 0.0;
    t.wordGap_ = 0.0;
    t.bold_ = false;
    t.italic_ = false;
    t.underline_ = false;
    t.strikeOut_ = false;
    t.spaceBefore_ = false;
    t.invisible_ = false;
    t.direction_ = kTextNeutral;
    t.color_ = ParserColor{};
    return ref;
}

// Dropping the source makes Materialise do nothing, so the given path is final.
void ObjectAccess::SetImageResult(ImageCollect& i, const std::wstring& path, int w, int h)
{
    i.imagePath_ = path;
    i.maskPath_.clear();
    i.hasMask_ = false;
    i.source_.reset();
    i.sizeW_ = w;
    i.sizeH_ = h;
}

// The matrix maps the unit square onto the link's rectangle: for x 10, y 20, w 30, h 5, the corner
// (1,1) goes to (40,25).
void ObjectAccess::SetLink(LinkCollect& l, double x, double y, double w, double h, int type,
                           int page, std::string uri)
{
    l.x_ = x;
    l.y_ = y;
    l.w_ = w;
    l.h_ = h;
    l.type_ = type;
    l.page_ = page;
    l.uri_ = std::move(uri);
    l.matrix_ = ParserMatrix{w, 0.0, 0.0, h, x, y};
}

} // namespace parser_detail
