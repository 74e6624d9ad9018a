#include "Imaging/DarkRegionInversion.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quorin {

namespace {

// Half the side of the square that tells a solid dark area from a stroke,
// and the share of dark pixels in it that makes the area solid.
constexpr int radius = 25;
constexpr int solidPercent = 60;

// Otsu's threshold of a greyscale image: the grey level that best splits its
// histogram into two classes; levels below it are dark.
int otsuThreshold(const QImage &grey)
{
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[row[x]];
    }
    const qint64 total = qint64(grey.width()) * grey.height();
    double sumAll = 0;
    for (int level = 0; level < 256; ++level)
        sumAll += double(level) * double(histogram[size_t(level)]);
    double sumBelow = 0;
    qint64 below = 0;
    double best = -1;
    int threshold = 128;
    for (int level = 0; level < 255; ++level) {
        below += histogram[size_t(level)];
        sumBelow += double(level) * double(histogram[size_t(level)]);
        const qint64 above = total - below;
        if (below == 0 || above == 0)
            continue;
        const double difference = sumBelow / double(below) - (sumAll - sumBelow) / double(above);
        const double between = double(below) * double(above) * difference * difference;
        if (between > best) {
            best = between;
            threshold = level + 1;
        }
    }
    return threshold;
}

// Counts of dark pixels in rectangles, from a summed-area table.
class DarkCounts {
public:
    DarkCounts(const std::vector<bool> &dark, int width, int height)
        : m_stride(size_t(width) + 1)
        , m_sums(size_t(width + 1) * size_t(height + 1), 0)
    {
        for (int y = 0; y < height; ++y) {
            int rowSum = 0;
            for (int x = 0; x < width; ++x) {
                rowSum += dark[size_t(y) * size_t(width) + size_t(x)] ? 1 : 0;
                m_sums[index(x + 1, y + 1)] = m_sums[index(x + 1, y)] + rowSum;
            }
        }
    }

    // The dark pixels in [left, right) x [top, bottom).
    int count(int left, int top, int right, int bottom) const
    {
        return m_sums[index(right, bottom)] - m_sums[index(left, bottom)] - m_sums[index(right, top)]
               + m_sums[index(left, top)];
    }

private:
    size_t index(int x, int y) const { return size_t(y) * m_stride + size_t(x); }

    size_t m_stride;
    std::vector<int> m_sums;
};

struct Component {
    bool dark = false;
    bool solid = false;
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    // The first component of the other kind found next to this one: for a
    // shape inside another, the one around it.
    int neighbour = -1;

    bool isInside(const Component &outer) const
    {
        return left > outer.left && right < outer.right && top > outer.top && bottom < outer.bottom;
    }
};

// Labels the connected areas of the page: dark pixels joined across edges,
// light ones across edges and corners (so that a dark ring always separates
// the light inside from the light outside).
class Components {
public:
    Components(const std::vector<bool> &dark, int width, int height)
        : m_width(width)
        , m_height(height)
        , m_labels(dark.size(), -1)
    {
        std::vector<int> pending;
        for (int start = 0; start < int(dark.size()); ++start) {
            if (m_labels[size_t(start)] >= 0)
                continue;
            const int label = int(m_components.size());
            const bool isDark = dark[size_t(start)];
            Component component{isDark, false, start % width, start / width, start % width, start / width, -1};
            m_labels[size_t(start)] = label;
            pending.push_back(start);
            while (!pending.empty()) {
                const int at = pending.back();
                pending.pop_back();
                const int x = at % width, y = at / width;
                component.left = std::min(component.left, x);
                component.right = std::max(component.right, x);
                component.top = std::min(component.top, y);
                component.bottom = std::max(component.bottom, y);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if ((dx == 0 && dy == 0) || (isDark && dx != 0 && dy != 0))
                            continue;
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                            continue;
                        const size_t next = size_t(ny) * size_t(width) + size_t(nx);
                        if (m_labels[next] >= 0 || dark[next] != isDark)
                            continue;
                        m_labels[next] = label;
                        pending.push_back(int(next));
                    }
                }
            }
            m_components.push_back(component);
        }
        // Neighbours in reading order: the first pair met for a shape inside
        // another is at its top edge, with the one around it.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int here = labelAt(x, y);
                if (x + 1 < width)
                    meet(here, labelAt(x + 1, y));
                if (y + 1 < height)
                    meet(here, labelAt(x, y + 1));
            }
        }
    }

    int labelAt(int x, int y) const { return m_labels[size_t(y) * size_t(m_width) + size_t(x)]; }
    Component &operator[](int label) { return m_components[size_t(label)]; }
    int size() const { return int(m_components.size()); }

private:
    void meet(int a, int b)
    {
        if (a == b || m_components[size_t(a)].dark == m_components[size_t(b)].dark)
            return;
        if (m_components[size_t(a)].neighbour < 0)
            m_components[size_t(a)].neighbour = b;
        if (m_components[size_t(b)].neighbour < 0)
            m_components[size_t(b)].neighbour = a;
    }

    int m_width;
    int m_height;
    std::vector<int> m_labels;
    std::vector<Component> m_components;
};

} // namespace

QImage withDarkRegionsInverted(const QImage &grey)
{
    Q_ASSERT(grey.format() == QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    if (width < 1 || height < 1)
        return grey;
    const int threshold = otsuThreshold(grey);
    std::vector<bool> dark(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < width; ++x)
            dark[size_t(y) * size_t(width) + size_t(x)] = row[x] < threshold;
    }

    // Solid spots first: without one there is no dark region, and no need to
    // label anything.
    const DarkCounts counts(dark, width, height);
    std::vector<int> solidSpots;
    for (int y = 0; y < height; ++y) {
        const int top = std::max(0, y - radius), bottom = std::min(height, y + radius + 1);
        for (int x = 0; x < width; ++x) {
            if (!dark[size_t(y) * size_t(width) + size_t(x)])
                continue;
            const int left = std::max(0, x - radius), right = std::min(width, x + radius + 1);
            if (counts.count(left, top, right, bottom) * 100 >= solidPercent * (right - left) * (bottom - top))
                solidSpots.push_back(y * width + x);
        }
    }
    if (solidSpots.empty())
        return grey;

    Components components(dark, width, height);
    for (const int spot : solidSpots)
        components[components.labelAt(spot % width, spot / width)].solid = true;

    enum class Paint : uchar { keep, white, black };
    std::vector<Paint> paints(size_t(components.size()), Paint::keep);
    bool anyRegion = false;
    for (int label = 0; label < components.size(); ++label) {
        if (components[label].dark && components[label].solid) {
            paints[size_t(label)] = Paint::white;
            anyRegion = true;
        }
    }
    if (!anyRegion)
        return grey;
    // Letters: light shapes inside a region. Then the dark shapes inside
    // letters. Each shape's neighbour is the one around it, labelled earlier
    // in reading order, so one pass in label order settles both.
    for (int label = 0; label < components.size(); ++label) {
        const Component &shape = components[label];
        const int around = shape.neighbour;
        if (around < 0 || paints[size_t(label)] != Paint::keep || !shape.isInside(components[around]))
            continue;
        if (!shape.dark && components[around].dark && components[around].solid)
            paints[size_t(label)] = Paint::black;
        else if (shape.dark && paints[size_t(around)] == Paint::black)
            paints[size_t(label)] = Paint::white;
    }

    QImage prepared = grey.copy();
    for (int y = 0; y < height; ++y) {
        uchar *row = prepared.scanLine(y);
        for (int x = 0; x < width; ++x) {
            switch (paints[size_t(components.labelAt(x, y))]) {
            case Paint::keep:
                break;
            case Paint::white:
                row[x] = 255;
                break;
            case Paint::black:
                row[x] = 0;
                break;
            }
        }
    }
    return prepared;
}

} // namespace quorin
