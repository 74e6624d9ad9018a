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

// Calls `visit(x, y)` for each dark pixel whose square (cut at the page's
// edges) is solid, row by row, until it returns false. The squares' counts
// slide along with running column sums: memory of one row, whatever the page.
template<typename Visit>
void forEachSolidSpot(const std::vector<uchar> &dark, int width, int height, Visit visit)
{
    std::vector<int> columns(size_t(width), 0); // dark pixels of each column within the rows of the square
    const auto addRow = [&](int y, int sign) {
        const uchar *row = dark.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            columns[size_t(x)] += sign * row[x];
    };
    for (int y = 0; y < std::min(height, radius); ++y)
        addRow(y, 1);
    for (int y = 0; y < height; ++y) {
        if (y + radius < height)
            addRow(y + radius, 1);
        if (y - radius - 1 >= 0)
            addRow(y - radius - 1, -1);
        const int rows = std::min(height, y + radius + 1) - std::max(0, y - radius);
        const uchar *row = dark.data() + size_t(y) * size_t(width);
        int count = 0;
        for (int x = 0; x < std::min(width, radius); ++x)
            count += columns[size_t(x)];
        for (int x = 0; x < width; ++x) {
            if (x + radius < width)
                count += columns[size_t(x + radius)];
            if (x - radius - 1 >= 0)
                count -= columns[size_t(x - radius - 1)];
            const int area = (std::min(width, x + radius + 1) - std::max(0, x - radius)) * rows;
            if (row[x] && count * 100 >= solidPercent * area && !visit(x, y))
                return;
        }
    }
}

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
    Components(const std::vector<uchar> &dark, int width, int height)
        : m_width(width)
        , m_height(height)
        , m_labels(dark.size(), -1)
    {
        std::vector<int> pending;
        for (int start = 0; start < int(dark.size()); ++start) {
            if (m_labels[size_t(start)] >= 0)
                continue;
            const int label = int(m_components.size());
            const bool isDark = dark[size_t(start)] != 0;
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
                        if (m_labels[next] >= 0 || (dark[next] != 0) != isDark)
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
    std::vector<uchar> dark(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < width; ++x)
            dark[size_t(y) * size_t(width) + size_t(x)] = row[x] < threshold ? 1 : 0;
    }

    // Without a solid spot there is no dark region, and nothing to label.
    bool anySolid = false;
    forEachSolidSpot(dark, width, height, [&](int, int) {
        anySolid = true;
        return false;
    });
    if (!anySolid)
        return grey;

    Components components(dark, width, height);
    forEachSolidSpot(dark, width, height, [&](int x, int y) {
        components[components.labelAt(x, y)].solid = true;
        return true;
    });

    enum class Paint : uchar { keep, white, black };
    std::vector<Paint> paints(size_t(components.size()), Paint::keep);
    for (int label = 0; label < components.size(); ++label) {
        if (components[label].dark && components[label].solid)
            paints[size_t(label)] = Paint::white;
    }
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
