/*
 * Draws a bar meter: a value clamped into [m_min, m_max] fills part of a trough, with an optional
 * caption, a number and a tick scale, laid out vertically or horizontally. Painting rests on two
 * caches. The first is the Layout, recomputed only after invalidateLayout and shared between
 * widgets through a static table keyed by layoutKey. The second is a background pixmap holding the
 * caption, the empty trough and the scale, shared through QPixmapCache. paintEvent blits the
 * background, then draws the fill and the value. Setters that change geometry call
 * invalidateLayout, which drops both caches; setValue and setBarColor only repaint.
 */
#include "TAbBar.h"

#include "PaintHelpers.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPixmapCache>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

// Margins and tick lengths are in pixels.
constexpr double kMargin = 2.0;
constexpr double kMajorTick = 4.0;
constexpr double kMinorTick = 2.0;

double lineHeight(const QFont &base, int px)
{
    return QFontMetricsF(widgetpaint::withPixelSize(base, px)).height();
}

// Returns the widest advance among the texts at that pixel size, or 0 for an empty list.
double textWidth(const QFont &base, int px, const QStringList &texts, bool bold = false)
{
    const QFontMetricsF fm(widgetpaint::withPixelSize(base, px, bold));
    double w = 0;
    for (const QString &t : texts)
        w = std::max(w, fm.horizontalAdvance(t));
    return w;
}

} // namespace

TAbBar::TAbBar(QWidget *parent)
    : QWidget(parent)
{
    // With this attribute Qt does not clear the widget before painting. That is correct only
    // because the background is filled with the Window colour.
    setAttribute(Qt::WA_OpaquePaintEvent); // the cached background covers every pixel
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

void TAbBar::setRange(double min, double max)
{
    // When kelvane::orderRange returns false, the range, the value and the layout stay as they
    // were.
    if (!kelvane::orderRange(min, max))
        return;
    m_min = min;
    m_max = max;
    // The value is clamped again, so it stays inside a range that has just narrowed.
    m_value = kelvane::clampToRange(m_value, m_min, m_max);
    invalidateLayout();
}

void TAbBar::setValue(double value)
{
    // Clamping comes before the comparison. With a range of 0 to 100, setValue(150) and then
    // setValue(120) both give 100, and the second call returns without a repaint.
    const double v = kelvane::clampToRange(value, m_min, m_max);
    if (v == m_value)
        return;
    m_value = v;
    update();
}

void TAbBar::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    invalidateLayout();
    // updateGeometry is needed because the horizontal sizeHint depends on whether a caption
    // exists.
    updateGeometry();
}

void TAbBar::setOrientation(Qt::Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    // The bar expands along its length and keeps a preferred thickness.
    setSizePolicy(orientation == Qt::Vertical ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding)
                                              : QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    invalidateLayout();
    updateGeometry();
}

void TAbBar::setDecimals(int decimals)
{
    // For example, 9 decimals become 6, and -1 becomes 0.
    decimals = std::clamp(decimals, 0, 6);
    if (decimals == m_decimals)
        return;
    m_decimals = decimals;
    invalidateLayout();
}

void TAbBar::setBarColor(const QColor &color)
{
    if (color == m_barColor)
        return;
    m_barColor = color;
    update();
}

QRectF TAbBar::troughRect() const
{
    // Calling this computes the layout if it is out of date.
    return layout().trough;
}

QSize TAbBar::sizeHint() const
{
    return m_orientation == Qt::Vertical ? QSize(56, 160) : QSize(160, m_caption.isEmpty() ? 22 : 34);
}

QSize TAbBar::minimumSizeHint() const
{
    return m_orientation == Qt::Vertical ? QSize(16, 48) : QSize(40, 10);
}

void TAbBar::resizeEvent(QResizeEvent *event)
{
    // (a hidden widget gets a resize event on every resize(), even to the same size)
    if (event->size() != event->oldSize())
        invalidateLayout();
    QWidget::resizeEvent(event);
}

void TAbBar::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LocaleChange:
        invalidateLayout();
        break;
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        // Colours change but the geometry does not: only the background pixmap is rebuilt, and the
        // layout stays valid.
        m_backValid = false;
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void TAbBar::invalidateLayout()
{
    m_layoutValid = false;
    m_backValid = false;
    update();
}

// The range ends are written with 17 significant digits, so two different doubles never share a
// key. The bar colour is not part of the key, because neither the layout nor the background uses
// it.
QString TAbBar::layoutKey() const
{
    // Everything the layout depends on (the numbers are written in the default locale).
    return QStringLiteral("%1|%2x%3|%4|%5|%6|%7|%8|%9")
        .arg(int(m_orientation))
        .arg(width())
        .arg(height())
        .arg(m_min, 0, 'g', 17)
        .arg(m_max, 0, 'g', 17)
        .arg(m_decimals)
        .arg(font().key(), QLocale().name(), m_caption);
}

// The layout is computed lazily. A key found in the shared table is copied into m_layout;
// otherwise the layout is worked out and stored under that key.
const TAbBar::Layout &TAbBar::layout() const
{
    if (!m_layoutValid) {
        // Bars of one size, range, caption and font lay out alike (the injector columns: sixteen bars
        // on the readings page, sixteen in the side strip): the layouts last worked out are kept by
        // what they depend on, so that each is measured once. Only the GUI thread paints.
        static QHash<QString, Layout> known;
        // The key is kept in m_layoutKey because paintEvent builds the pixmap key from it.
        m_layoutKey = layoutKey();
        const auto found = known.constFind(m_layoutKey);
        if (found != known.cend()) {
            m_layout = *found;
        } else {
            m_layout = Layout();
            if (m_orientation == Qt::Vertical)
                layoutVertical(m_layout);
            else
                layoutHorizontal(m_layout);
            // When 64 keys are held, the whole table is emptied before the insert, so it never
            // grows past 64 entries.
            if (known.size() >= 64)
                known.clear();
            known.insert(m_layoutKey, m_layout);
        }
        m_layoutValid = true;
    }
    return m_layout;
}

QColor TAbBar::captionColor() const
{
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
}

QFont TAbBar::boldFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

QStringList TAbBar::extremeValueTexts() const
{
    return { widgetpaint::numberText(m_min, m_decimals), widgetpaint::numberText(m_max, m_decimals) };
}

// Stacks the caption at the top and the value at the bottom. The trough takes the height between
// them, with a scale to its right when there is room.
void TAbBar::layoutVertical(Layout &l) const
{
    const double w = width(), h = height();
    const double innerW = std::max(1.0, w - 2 * kMargin);
    double top = kMargin, bottom = h - kMargin;

    if (!m_caption.isEmpty()) {
        // Up to two lines; the font shrinks before the text is cut.
        const int maxPx = std::clamp(int(h * 0.085), 8, 13);
        int px = maxPx;
        QRectF r;
        bool fits = false;
        // If no size from 13 down to 7 fits, the loop ends at px = 6, so the max below gives 7 and
        // the caption is elided on one line.
        for (; px >= 7; --px) {
            const QFontMetricsF fm(widgetpaint::withPixelSize(font(), px));
            r = fm.boundingRect(QRectF(0, 0, innerW, 1e6), Qt::TextWordWrap | Qt::AlignHCenter, m_caption);
            bool wordsFit = true;
            for (const QString &word : m_caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                wordsFit = wordsFit && fm.horizontalAdvance(word) <= innerW;
            // The caption fits when every word fits the width, so wrapping never splits a word,
            // and the wrapped block is at most two lines high (twice the line spacing plus 1).
            if (wordsFit && r.height() <= fm.lineSpacing() * 2 + 1) {
                fits = true;
                break;
            }
        }
        l.captionPx = std::max(px, 7);
        const QFontMetricsF fm(widgetpaint::withPixelSize(font(), l.captionPx));
        l.captionWrap = fits;
        l.captionText = fits ? m_caption : fm.elidedText(m_caption, Qt::ElideRight, innerW);
        const double ch = fits ? r.height() : fm.height();
        l.caption = QRectF(kMargin, top, innerW, ch);
        top += ch + 2;
    }

    // For w = 56 and h = 160, min(17.9, 16) = 16, which is clamped down to 14.
    const int valueMax = std::clamp(int(std::min(w * 0.32, h * 0.1)), 8, 14);
    // The size is fitted against the texts of both range ends, so the number's font does not
    // change as the value moves.
    l.valuePx = widgetpaint::fittingPixelSize(boldFont(), extremeValueTexts(), QSizeF(innerW, 1e6), valueMax, 6);
    const double vh = lineHeight(font(), l.valuePx);
    l.value = QRectF(kMargin, bottom - vh, innerW, vh);
    bottom -= vh + 2;

    const double areaH = bottom - top;
    const int labelPx = std::clamp(int(w * 0.2), 7, 11);
    const double labelH = lineHeight(font(), labelPx);
    // A scale needs a width of at least 30 and an area three label lines high.
    if (w >= 30 && areaH >= labelH * 3) {
        // Half a label line is left above and below the trough, so the end labels, centred on the
        // trough ends, are not cut.
        const double troughH = areaH - labelH;
        // For example, troughH = 100 and labelH = 13 give int(100 / 28.6) = 3 labels as the
        // target.
        const int target = std::clamp(int(troughH / (labelH * 2.2)), 1, 6);
        l.ticks = kelvane::niceScale(m_min, m_max, target, true);
        QStringList texts;
        for (double v : l.ticks.labels)
            texts << widgetpaint::numberText(v, l.ticks.decimals);
        const double labelW = textWidth(font(), labelPx, texts);
        const double troughW = std::clamp(innerW - labelW - kMajorTick - 3, 6.0, std::max(8.0, w * 0.5));
        // The clamped trough may leave too little room for the labels; in that case the scale is
        // dropped and the layout falls through.
        if (innerW - troughW - kMajorTick - 3 >= labelW) {
            const double group = troughW + kMajorTick + 2 + labelW;
            // The trough, its ticks and its labels are centred together as one group.
            const double x = (w - group) / 2;
            l.trough = QRectF(x, top + labelH / 2, troughW, troughH);
            l.scale = true;
            l.scalePx = labelPx;
            return;
        }
    }
    // Without a scale, the trough is at most 24 wide, centred, and fills the area between caption
    // and value.
    const double troughW = std::min(innerW, 24.0);
    l.trough = QRectF((w - troughW) / 2, top, troughW, std::max(1.0, areaH));
}

void TAbBar::layoutHorizontal(Layout &l) const
{
    const double w = width(), h = height();
    double left = kMargin, right = w - kMargin, top = kMargin, bottom = h - kMargin;

    if (!m_caption.isEmpty()) {
        // A bar at least 30 high puts the caption on a line above the trough. A lower bar puts it
        // to the left, in at most 35% of the width.
        if (h >= 30) {
            const int maxPx = std::clamp(int(h * 0.3), 8, 13);
            l.captionPx = widgetpaint::fittingPixelSize(font(), { m_caption }, QSizeF(right - left, 1e6), maxPx, 7);
            const QFontMetricsF fm(widgetpaint::withPixelSize(font(), l.captionPx));
            l.captionText = fm.elidedText(m_caption, Qt::ElideRight, right - left);
            l.caption = QRectF(left, top, right - left, fm.height());
            top += fm.height() + 1;
        } else {
            const int maxPx = std::clamp(int(h * 0.75), 7, 13);
            l.captionPx
                = widgetpaint::fittingPixelSize(font(), { m_caption }, QSizeF((right - left) * 0.35, 1e6), maxPx, 7);
            const QFontMetricsF fm(widgetpaint::withPixelSize(font(), l.captionPx));
            const double cw = std::min(fm.horizontalAdvance(m_caption), (right - left) * 0.35);
            l.captionText = fm.elidedText(m_caption, Qt::ElideRight, cw);
            l.caption = QRectF(left, top, cw, bottom - top);
            left += cw + 3;
        }
    }

    const double band = std::max(1.0, bottom - top);
    // A scale needs a band at least 26 high and a trough span of 60.
    const bool withScale = band >= 26 && (right - left) >= 60;
    const int labelPx = std::clamp(int(band * 0.35), 7, 11);
    const double labelH = lineHeight(font(), labelPx);
    // With a scale, the trough leaves room below it for the ticks and one label line. Without one,
    // it is at most 22 high and centred in the band.
    const double troughH = withScale ? band - labelH - kMajorTick - 1 : std::min(band, 22.0);
    const double troughTop = withScale ? top : top + (band - troughH) / 2;

    const int valueMax = std::clamp(int(std::max(troughH * 0.8, band * 0.5)), 7, 14);
    l.valuePx = widgetpaint::fittingPixelSize(
        boldFont(), extremeValueTexts(), QSizeF(1e6, std::max(troughH + 2, band)), valueMax, 7);
    const double vw = textWidth(font(), l.valuePx, extremeValueTexts(), true) + 2;
    // The number gets its own box right of the trough only if the width holds three times the
    // number's width plus 4. For example, vw = 30 needs 94. Otherwise the number is drawn over the
    // trough.
    if (right - left >= vw * 3 + 4) {
        const double vh = std::max(troughH, lineHeight(font(), l.valuePx));
        l.value = QRectF(right - vw, troughTop + troughH / 2 - vh / 2, vw, vh);
        right -= vw + 4;
    } else {
        l.valueOverlay = true;
    }

    if (withScale) {
        QStringList probe = extremeValueTexts();
        const double probeW = textWidth(font(), labelPx, probe);
        // For example, a width of 200 and a probe width of 20 give int(200 / 41) = 4 labels as the
        // target.
        const int target = std::clamp(int((right - left) / (probeW * 2.2 + 1)), 1, 6);
        l.ticks = kelvane::niceScale(m_min, m_max, target, true);
        QStringList texts;
        for (double v : l.ticks.labels)
            texts << widgetpaint::numberText(v, l.ticks.decimals);
        const QFontMetricsF fm(widgetpaint::withPixelSize(font(), labelPx));
        // The end numbers are centred on the ends of the trough: keep room for their halves.
        const double inLeft = texts.isEmpty() ? 0 : fm.horizontalAdvance(texts.first()) / 2;
        const double inRight = texts.isEmpty() ? 0 : fm.horizontalAdvance(texts.last()) / 2;
        left = std::max(left, kMargin + inLeft);
        right = std::min(right, w - kMargin - inRight);
        l.scale = true;
        l.scalePx = labelPx;
    }
    l.trough = QRectF(left, troughTop, std::max(1.0, right - left), std::max(1.0, troughH));
    // An overlaid number is centred on the whole trough.
    if (l.valueOverlay)
        l.value = l.trough;
}

void TAbBar::paintBackground(QPainter &p, const Layout &l) const
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The caption rectangle stays null when the layout placed no caption.
    if (!l.caption.isNull()) {
        p.setFont(widgetpaint::withPixelSize(font(), l.captionPx));
        p.setPen(captionColor());
        // A side caption taller than the trough by at least 4 is centred vertically; otherwise it
        // is top-aligned.
        const int align = m_orientation == Qt::Vertical
            ? Qt::AlignHCenter | Qt::AlignTop
            : (l.caption.height() >= l.trough.height() + 4 ? Qt::AlignLeft | Qt::AlignVCenter
                                                           : Qt::AlignLeft | Qt::AlignTop);
        p.drawText(l.caption, align | (l.captionWrap ? Qt::TextWordWrap : 0), l.captionText);
    }
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.0));
    p.setBrush(QColor(0xf7, 0xf7, 0xf7));
    // Inset by half a pixel, the 1-pixel border falls on whole pixels.
    p.drawRoundedRect(l.trough.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    if (l.scale)
        paintScale(p, l);
}

void TAbBar::paintEvent(QPaintEvent *)
{
    const Layout &l = layout();
    // Caption, empty trough and scale change only with size, range or caption: drawn once into a
    // pixmap, so a value change costs one blit, one rectangle and the value text.
    const qreal dpr = devicePixelRatioF();
    // The pixmap is also rebuilt when the widget size or the device pixel ratio no longer matches
    // it.
    if (!m_backValid || m_back.size() != size() * dpr || m_back.devicePixelRatio() != dpr) {
        // Bars laid out alike with the same colours share one background.
        const QString key = QStringLiteral("TAbBar|%1|%2|%3|%4")
                                .arg(m_layoutKey)
                                .arg(dpr)
                                .arg(palette().color(QPalette::Window).rgba())
                                .arg(captionColor().rgba());
        // QPixmapCache may evict the entry at any time; a miss simply paints the background again
        // and stores it.
        if (!QPixmapCache::find(key, &m_back)) {
            m_back = QPixmap(size() * dpr);
            m_back.setDevicePixelRatio(dpr);
            // Every pixel is filled, as WA_OpaquePaintEvent requires.
            m_back.fill(palette().color(QPalette::Window));
            QPainter bp(&m_back);
            paintBackground(bp, l);
            bp.end();
            QPixmapCache::insert(key, m_back);
        }
        m_backValid = true;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_back);

    // The filled part from the minimum end, on whole pixels.
    const bool vertical = m_orientation == Qt::Vertical;
    // The fill area lies inside the trough border, snapped to whole pixels.
    const QRect inner = l.trough.adjusted(1.5, 1.5, -1.5, -1.5).toAlignedRect().adjusted(0, 0, -1, -1);
    // len pixels of that length are filled, starting from the minimum end.
    const int len = kelvane::barLength(m_value, m_min, m_max, vertical ? inner.height() : inner.width());
    QRectF filled;
    if (len > 0) {
        // A vertical fill grows upward. For example, with inner.bottom() at 150 and len at 50, the
        // fill covers rows 101 to 150.
        const QRect r = vertical ? QRect(inner.left(), inner.bottom() + 1 - len, inner.width(), len)
                                 : QRect(inner.left(), inner.top(), len, inner.height());
        // The gradient runs across the bar's thickness: lighter at one edge, darker at the other.
        QLinearGradient g
            = vertical ? QLinearGradient(r.topLeft(), r.topRight()) : QLinearGradient(r.topLeft(), r.bottomLeft());
        const QColor c = isEnabled() ? m_barColor : QColor(0xa0, 0xa0, 0xa0);
        g.setColorAt(0, c.lighter(135));
        g.setColorAt(0.45, c);
        g.setColorAt(1, c.darker(135));
        p.fillRect(r, g);
        filled = r;
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    paintValue(p, l, filled);
}

void TAbBar::paintScale(QPainter &p, const Layout &l) const
{
    const QRectF t = l.trough;
    const bool vertical = m_orientation == Qt::Vertical;
    // A value maps through kelvane::meterAngle with a full span of 1.0. The result is scaled onto
    // the trough length, 1.5 px inside each end, so ticks line up with the fill area.
    const double span = vertical ? t.height() - 3 : t.width() - 3;
    auto pos = [&](double v) {
        const double f = kelvane::meterAngle(v, m_min, m_max, 1.0);
        return vertical ? t.bottom() - 1.5 - f * span : t.left() + 1.5 + f * span;
    };
    const QColor ink(0x30, 0x30, 0x30);
    p.setPen(QPen(ink, 1.0));
    // Ticks start 1 px outside the trough border: to the right of a vertical trough, below a
    // horizontal one.
    for (double v : l.ticks.minor) {
        const double c = pos(v);
        if (vertical)
            p.drawLine(QPointF(t.right() + 1, c), QPointF(t.right() + 1 + kMinorTick, c));
        else
            p.drawLine(QPointF(c, t.bottom() + 1), QPointF(c, t.bottom() + 1 + kMinorTick));
    }
    for (double v : l.ticks.major) {
        const double c = pos(v);
        if (vertical)
            p.drawLine(QPointF(t.right() + 1, c), QPointF(t.right() + 1 + kMajorTick, c));
        else
            p.drawLine(QPointF(c, t.bottom() + 1), QPointF(c, t.bottom() + 1 + kMajorTick));
    }
    const QFont f = widgetpaint::withPixelSize(font(), l.scalePx);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double lh = fm.height();
    for (double v : l.ticks.labels) {
        const QString text = widgetpaint::numberText(v, l.ticks.decimals);
        const double c = pos(v);
        // A vertical label starts after the major tick plus 3 px and is centred on its tick. A
        // horizontal label gets an 80-wide box centred on its tick.
        if (vertical)
            p.drawText(QRectF(t.right() + kMajorTick + 3, c - lh / 2, width() - t.right(), lh),
                Qt::AlignLeft | Qt::AlignVCenter, text);
        else
            p.drawText(QRectF(c - 40, t.bottom() + kMajorTick + 1, 80, lh), Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

void TAbBar::paintValue(QPainter &p, const Layout &l, const QRectF &filled) const
{
    const QString text = widgetpaint::numberText(m_value, m_decimals);
    const QFont f = widgetpaint::withPixelSize(font(), l.valuePx, true);
    const int align = m_orientation == Qt::Vertical ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter);
    // A number in its own box is drawn in the caption colour with the layout's alignment.
    if (!l.valueOverlay) {
        p.setPen(captionColor());
        m_numbers.draw(p, f, l.value, align, text);
        return;
    }
    // Over the trough: dark on the empty part, white on the filled part, so it reads on both. A
    // disabled bar (readings that are not live) shows its number grey, as its fill.
    const QColor ink = isEnabled() ? QColor(0x10, 0x10, 0x10) : QColor(0x90, 0x90, 0x90);
    const QRectF v = l.value;
    // split is the x where the fill ends, clamped into the number's box. With no fill, split is
    // the box's left edge, so the whole text is drawn dark.
    const double split = filled.isEmpty() ? v.left() : std::clamp(filled.right(), v.left(), v.right());
    // Mostly the text lies wholly on one part: one colour, no clipping.
    const double half = m_numbers.width(f, text) / 2 + 1, centre = v.center().x();
    // For example, with the centre at 100 and half at 20, a split at or before 80 draws all dark,
    // and a split at or after 120 draws all white.
    if (split <= centre - half || split >= centre + half) {
        p.setPen(split <= centre - half ? ink : QColor(Qt::white));
        m_numbers.draw(p, f, v, Qt::AlignCenter, text);
        return;
    }
    p.save();
    // The text is drawn twice, each time clipped: dark to the right of the split, then white to
    // the left of it.
    p.setClipRect(QRectF(QPointF(split, v.top()), v.bottomRight()));
    p.setPen(ink);
    m_numbers.draw(p, f, v, Qt::AlignCenter, text);
    if (!filled.isEmpty()) {
        p.setClipRect(QRectF(v.topLeft(), QPointF(split, v.bottom())));
        p.setPen(Qt::white);
        m_numbers.draw(p, f, v, Qt::AlignCenter, text);
    }
    p.restore();
}
