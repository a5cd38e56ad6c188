// drawpicture: renders the title picture, a chrome "TiLX" over a sea at dusk
// with a ringed planet rising, and writes it as a 640x480 indexed PNG of 256
// colours.
//
//   drawpicture OUT.png
//
// The scene is rendered in full colour at 3x3 samples a pixel, then reduced
// to 256 colours (median cut refined by k-means, plus pure white for the
// highlights) already rounded to the DAC's 6 bits a component, and
// Floyd-Steinberg dithered, so that gradients show no bands. The letters come
// from DejaVu Sans Bold (Debian's fonts-dejavu-core) through stb_truetype.
// Everything is computed, nothing is random: the same program writes the same
// file.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The sample count is per axis, so a pixel averages 9 samples. The logo's distance field uses the
// same spacing, and its code converts between pixels and cells with this constant.
constexpr int width = 640, height = 480, samples = 3;
constexpr float horizon = 318;
const char* const font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Components run on a 0 to 255 scale but are not clamped. Light is added freely and may pass 255
// until main averages the samples and cuts the result.
struct Rgb {
    float r = 0, g = 0, b = 0;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
// Multiplies as a filter with 255 standing for one, so white leaves the other colour unchanged.
Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r / 255, a.g * b.g / 255, a.b * b.b / 255}; }
// t is not clamped here: 0 gives a, 1 gives b, and values outside that range extrapolate.
Rgb mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }

float clamp01(float t) { return std::min(1.0f, std::max(0.0f, t)); }
// Eases from 0 at a to 1 at b with zero slope at both ends, and stays flat beyond them. a and b
// must differ, since their difference is the divisor. smooth(170, 230, 200) has t = 0.5 and
// returns 0.5.
float smooth(float a, float b, float x)
{
    const float t = clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// Value noise from an integer hash, and its fractal sums.
float hash(int x, int y)
{
    // The arithmetic is unsigned so that overflow wraps by definition and negative coordinates
    // hash repeatably.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // 24 bits fit a float exactly, so the result covers 0 to 1 with both ends included.
    return float((h ^ (h >> 16)) & 0xFFFFFF) / float(0xFFFFFF);
}

float noise(float x, float y)
{
    // floor, not a plain cast, keeps the cells uniform below zero: -0.25 belongs to cell -1 with
    // fraction 0.75, where a cast would give cell 0.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - ix, fy = y - iy;
    // Eased weights make the slope zero at the lattice lines, so no creases show where cells meet.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = hash(ix, iy) + (hash(ix + 1, iy) - hash(ix, iy)) * sx;
    const float bottom = hash(ix, iy + 1) + (hash(ix + 1, iy + 1) - hash(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Adds octaves of halving amplitude and divides by their total, so the result stays within 0 to 1
// for any number of octaves from 1 up. Three octaves divide by 0.5 + 0.25 + 0.125 = 0.875. Zero
// octaves would divide 0 by 0.
float fbm(float x, float y, int octaves)
{
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += noise(x, y) * amplitude;
        total += amplitude;
        // The factor just over 2 and the offsets keep the lattices of successive octaves from
        // lining up.
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 5.3f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

// ---------------------------------------------------------------- the logo

// The word as a signed distance field (picture pixels, positive inside),
// sampled at 3x3 a pixel over the logo's box.
struct Logo {
    // The box in picture pixels; the field over it has 1680 x 600 cells. It starts 36 rows above
    // cap_top, more than the 30 pixels at which logo_over stops drawing.
    static constexpr int x0 = 40, y0 = 60, w = 560, h = 200;
    // baseline and cap_top are picture rows. shear is the shift to the right for each row above
    // the baseline, 26 pixels at cap_top.
    static constexpr float baseline = 226, cap_top = 96, shear = 0.2f;
    std::vector<float> distance;  // (w * samples) x (h * samples)

    // Reads the field with bilinear interpolation. The stored letters are upright and the slant is
    // applied here: a point on row 96 is looked up (226 - 96) * 0.2 = 26 pixels further left. The
    // 0.5 is there because cell values belong to cell centres.
    float at(float x, float y) const
    {
        const float u = (x - (baseline - y) * shear - x0) * samples - 0.5f, v = (y - y0) * samples - 0.5f;
        const int iu = int(std::floor(u)), iv = int(std::floor(v));
        // The interpolation also reads the next column and row, so both must lie in the grid. The
        // -100 returned otherwise reads as far outside the letters.
        if (iu < 0 || iv < 0 || iu + 1 >= w * samples || iv + 1 >= h * samples)
            return -100;
        const float fu = u - iu, fv = v - iv;
        const float* row = &distance[size_t(iv) * w * samples + iu];
        const float* next = row + w * samples;
        return (row[0] * (1 - fu) + row[1] * fu) * (1 - fv) + (next[0] * (1 - fu) + next[1] * fu) * fv;
    }
};

// Squared distance transform of one line (Felzenszwalb and Huttenlocher).
void distance_line(std::vector<float>& f, int n)
{
    // Each cell q stands for a parabola f[q] + (x - q)^2, and the result is their lower envelope.
    // v lists the cells whose parabolas form it, and v[k] is lowest from z[k] to z[k + 1], hence
    // one more z than v. n must be at least 1.
    std::vector<float> d(n), z(n + 1);
    std::vector<int> v(n);
    int k = 0;
    v[0] = 0;
    z[0] = -1e20f;
    z[1] = 1e20f;
    for (int q = 1; q < n; ++q) {
        float s;
        for (;;) {
            // s is where the parabolas of q and v[k] cross. With f = 0 at cells 0 and 4 it is 16 /
            // 8 = 2, halfway. The divisor is positive because q is beyond every cell in v.
            s = ((f[q] + float(q) * q) - (f[v[k]] + float(v[k]) * v[k])) / (2.0f * q - 2.0f * v[k]);
            if (s > z[k] || k == 0)
                break;
            // The new parabola is already lower where v[k]'s stretch begins, so v[k] drops out of
            // the envelope and the one before it is tried.
            --k;
        }
        // The loop leaves with this true only at k = 0, when q undercuts even the first parabola
        // and takes its place.
        if (s <= z[k]) {
            v[k] = q;
            z[k + 1] = 1e20f;
            continue;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e20f;
    }
    // Both q and z ascend, so k only moves forward and the pass is linear. The 1e20 kept after the
    // last parabola stops the inner loop.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q)
            ++k;
        d[q] = float(q - v[k]) * (q - v[k]) + f[v[k]];
    }
    f = d;
}

// Distance from every cell to the nearest cell where `inside` is true.
std::vector<float> distance_to(const std::vector<bool>& inside, int w, int h)
{
    // Squared distances split by axis, so one pass over columns and one over rows are enough. For
    // a lone true cell 3 across and 4 down, the columns give 16, the rows add 9, and the root of
    // 25 is 5. 1e20 marks cells with no distance yet.
    std::vector<float> grid(inside.size());
    for (size_t i = 0; i < inside.size(); ++i)
        grid[i] = inside[i] ? 0 : 1e20f;
    std::vector<float> line;
    for (int x = 0; x < w; ++x) {
        line.resize(h);
        for (int y = 0; y < h; ++y)
            line[y] = grid[size_t(y) * w + x];
        distance_line(line, h);
        for (int y = 0; y < h; ++y)
            grid[size_t(y) * w + x] = line[y];
    }
    for (int y = 0; y < h; ++y) {
        line.assign(grid.begin() + size_t(y) * w, grid.begin() + size_t(y + 1) * w);
        distance_line(line, w);
        std::copy(line.begin(), line.end(), grid.begin() + size_t(y) * w);
    }
    for (float& d : grid)
        d = std::sqrt(d);
    return grid;
}

// Rasterises the upright word at the field's resolution, thresholds it, and turns it into signed
// distances through two calls of distance_to. Ends the program with status 1 if the font cannot be
// read.
Logo make_logo()
{
    std::ifstream in(font_path, std::ios::binary);
    // The font info keeps pointing into these bytes, so they must live as long as font is used. A
    // file that does not open leaves the vector empty, which the next test catches.
    const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), {});
    stbtt_fontinfo font;
    if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), 0)) {
        std::fprintf(stderr, "drawpicture: cannot read %s (Debian's fonts-dejavu-core)\n", font_path);
        std::exit(1);
    }
    const int cw = Logo::w * samples, ch = Logo::h * samples;
    const char* word = "TiLX";
    // Scale so that the capitals stand from cap_top to the baseline.
    int x0, y0, x1, y1;
    stbtt_GetCodepointBox(&font, 'T', &x0, &y0, &x1, &y1);
    // Font units count upwards from the baseline, so the top of the T's box is the capital height.
    // It is mapped to 130 * 3 = 390 cells.
    const float scale = (Logo::baseline - Logo::cap_top) * samples / float(y1);
    const float tracking = 6 * samples;

    // Measures the word before drawing it. The sum must match the steps pen takes in the drawing
    // loop below, or the word ends up off centre.
    float advance = 0;
    for (const char* c = word; *c; ++c) {
        int aw, lsb;
        stbtt_GetCodepointHMetrics(&font, *c, &aw, &lsb);
        advance += aw * scale + (c[1] ? stbtt_GetCodepointKernAdvance(&font, c[0], c[1]) * scale + tracking : 0);
    }
    // Centred on the picture, allowing for the slant.
    float pen = (320 - Logo::x0) * samples - advance / 2 - (Logo::baseline - Logo::cap_top) / 2 * Logo::shear * samples;
    const float base = (Logo::baseline - Logo::y0) * samples;

    std::vector<unsigned char> coverage(size_t(cw) * ch);
    for (const char* c = word; *c; ++c) {
        int aw, lsb, bx0, by0, bx1, by1;
        stbtt_GetCodepointHMetrics(&font, *c, &aw, &lsb);
        // The fraction of a cell goes to the rasteriser, so the spacing of the letters is not
        // rounded to whole cells.
        const float shift = pen - std::floor(pen);
        stbtt_GetCodepointBitmapBoxSubpixel(&font, *c, scale, scale, shift, 0, &bx0, &by0, &bx1, &by1);
        const int gw = bx1 - bx0, gh = by1 - by0;
        std::vector<unsigned char> glyph(size_t(gw) * gh);
        stbtt_MakeCodepointBitmapSubpixel(&font, glyph.data(), gw, gh, gw, scale, scale, shift, 0, *c);
        // by0 is relative to the baseline with y growing downwards, so it is negative for the
        // parts of a letter above it.
        const int ox = int(std::floor(pen)) + bx0, oy = int(base) + by0;
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x)
                if (ox + x >= 0 && ox + x < cw && oy + y >= 0 && oy + y < ch) {
                    unsigned char& cell = coverage[size_t(oy + y) * cw + ox + x];
                    // Boxes of neighbouring letters can overlap. Taking the maximum keeps an empty
                    // corner of one box from erasing the letter before it.
                    cell = std::max(cell, glyph[size_t(y) * gw + x]);
                }
        pen += aw * scale + (c[1] ? stbtt_GetCodepointKernAdvance(&font, c[0], c[1]) * scale + tracking : 0);
    }

    std::vector<bool> inside(coverage.size()), outside(coverage.size());
    for (size_t i = 0; i < coverage.size(); ++i) {
        inside[i] = coverage[i] >= 128;
        outside[i] = !inside[i];
    }
    // distance_to returns 0 for every cell of its own set, so each side of the outline needs a
    // field of its own.
    const std::vector<float> to_inside = distance_to(inside, cw, ch), to_outside = distance_to(outside, cw, ch);
    Logo logo;
    logo.distance.resize(coverage.size());
    // The half cell puts zero on the border between cells rather than on a cell centre. Two
    // neighbours across the border get 1 - 0.5 and 0.5 - 1, which are +1/6 and -1/6 of a pixel
    // after the division.
    for (size_t i = 0; i < coverage.size(); ++i)
        logo.distance[i] = (inside[i] ? to_outside[i] - 0.5f : 0.5f - to_inside[i]) / samples;
    return logo;
}

// ---------------------------------------------------------------- the scene

const Rgb sun_colour{255, 236, 190};
// The centre lies 4 pixels below the horizon, so less than half of the disc can show.
constexpr float sun_x = 320, sun_y = horizon + 4, sun_radius = 40;

Rgb sky(float x, float y)
{
    struct Stop {
        float y;
        Rgb colour;
    };
    static const Stop stops[] = {
        {0, {6, 5, 26}},         {90, {18, 14, 58}},   {170, {52, 30, 96}},
        {230, {128, 56, 112}},   {280, {214, 96, 96}}, {horizon, {255, 168, 92}},
    };
    // The stops must ascend in y. Each stop passed overwrites the colour, so the last stretch
    // begun wins: y = 200 ends halfway between the stops at 170 and 230.
    Rgb colour = stops[0].colour;
    for (size_t i = 1; i < std::size(stops); ++i)
        if (y >= stops[i - 1].y)
            colour = mix(stops[i - 1].colour, stops[i].colour, smooth(stops[i - 1].y, stops[i].y, y));
    // The glow of the setting sun, and a thin band of light along the horizon.
    const float d = std::hypot(x - sun_x, (y - sun_y) * 1.3f);
    colour = colour + Rgb{255, 140, 60} * (0.8f * std::exp(-d / 60)) + Rgb{255, 90, 90} * (0.3f * std::exp(-d / 200));
    colour = colour + Rgb{255, 200, 150} * (0.5f * std::exp(-std::fabs(y - horizon) / 2.5f) * std::exp(-std::fabs(x - sun_x) / 220));
    return colour;
}

Rgb stars(float x, float y)
{
    Rgb light;
    // Stars are at full strength down to row 80 and gone by row 250.
    const float fade = 1 - smooth(80, 250, y);
    if (fade <= 0)
        return light;
    // One star per 16x16 cell at most, its place and brightness hashed.
    const int cx = int(std::floor(x / 16)), cy = int(std::floor(y / 16));
    // The neighbouring cells are searched too, because a star near a cell's edge shines across it.
    for (int j = cy - 1; j <= cy + 1; ++j)
        for (int i = cx - 1; i <= cx + 1; ++i) {
            // The offsets keep this value independent of the two hashes that place the star. Below
            // 0.45 the cell stays empty. The cube makes bright stars rare: h = 0.725 gives 0.5
            // cubed, 0.125, and the rays need h above about 0.95.
            const float h = hash(i + 1000, j + 2000);
            if (h < 0.45f)
                continue;
            const float sx = (i + hash(i, j + 77)) * 16, sy = (j + hash(i + 55, j)) * 16;
            const float brightness = std::pow((h - 0.45f) / 0.55f, 3.0f);
            const float r2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
            light = light + Rgb{210, 220, 255} * (brightness * fade * std::exp(-r2 / 0.5f));
            if (brightness > 0.75f) {  // the brightest twinkle with four rays
                const float ray = std::exp(-std::fabs(y - sy) * 2.5f) * std::exp(-std::fabs(x - sx) / 5) +
                                  std::exp(-std::fabs(x - sx) * 2.5f) * std::exp(-std::fabs(y - sy) / 5);
                light = light + Rgb{200, 210, 255} * (0.8f * fade * ray);
            }
        }
    return light;
}

// The ringed planet, lit from the sun low on the left. Returns the colour
// and its coverage.
constexpr float planet_x = 548, planet_y = 84, planet_radius = 78, planet_tilt = -0.42f;

// The colour is not multiplied by alpha, so it can go straight into mix. A default Layer is fully
// transparent.
struct Layer {
    Rgb colour;
    float alpha = 0;
};

// Takes planet radii from the centre and returns one half of the ring: front is the half with
// positive qy, towards the bottom of the picture. planet calls it twice so that the body can go
// between the halves.
Layer ring(float px, float py, bool front)
{
    // Ring plane coordinates: x along the ring's long axis, y foreshortened.
    const float c = std::cos(planet_tilt), s = std::sin(planet_tilt);
    // Dividing by 0.26 undoes the foreshortening, so the ellipse becomes a circle and r can be
    // compared with fixed radii. A point 0.39 off the long axis counts as 1.5 and lies within the
    // ring.
    const float qx = px * c + py * s, qy = (-px * s + py * c) / 0.26f;
    if ((qy > 0) != front)
        return {};
    const float r = std::hypot(qx, qy);
    if (r < 1.35f || r > 2.15f)
        return {};
    const float bands = 0.55f + 0.45f * std::sin(r * 38) * std::sin(r * 11 + 1);
    // A dark division at full depth from 1.72 to 1.76 radii, with soft shoulders.
    const float gap = smooth(1.70f, 1.72f, r) * (1 - smooth(1.76f, 1.78f, r));
    const float edge = smooth(1.35f, 1.42f, r) * (1 - smooth(2.05f, 2.15f, r));
    const float lit = 0.55f + 0.45f * clamp01(-qx * 0.4f + 0.5f);
    Rgb colour = mix(Rgb{150, 110, 140}, Rgb{255, 215, 170}, bands) * lit;
    return {colour, edge * (1 - 0.9f * gap) * (0.55f + 0.35f * bands)};
}

// Works in planet radii and stacks the far half of the ring, the body and the near half, in that
// order.
Layer planet(float x, float y)
{
    const float px = (x - planet_x) / planet_radius, py = (y - planet_y) / planet_radius;
    Layer back = ring(px, py, false), body, front = ring(px, py, true);
    const float r2 = px * px + py * py;
    // The margin past 1 leaves room for the soft edge, whose coverage reaches 0 at r = 1 + 0.5 /
    // 78, or 1.013 squared.
    if (r2 < 1.02f) {
        const float r = std::sqrt(r2);
        // In that margin 1 - r2 is negative and its root would not be a number, hence the max.
        const float pz = std::sqrt(std::max(0.0f, 1 - r2));
        // Bands run along the ring plane.
        const float c = std::cos(planet_tilt), s = std::sin(planet_tilt);
        const float lat = -px * s + py * c, lon = px * c + py * s;
        const float turbulence = fbm(lon * 3 + 4, lat * 9, 4);
        const float band = 0.5f + 0.5f * std::sin(lat * 17 + turbulence * 4);
        Rgb surface = mix(Rgb{92, 70, 150}, Rgb{230, 170, 150}, band);
        surface = mix(surface, Rgb{90, 170, 190}, 0.35f * smooth(0.55f, 0.8f, fbm(lon * 2, lat * 5 + 9, 3)));
        // Points left, down the picture (y grows downwards) and towards the viewer; its length is
        // close to 1.
        const float lx = -0.70f, ly = 0.62f, lz = 0.30f;
        const float diffuse = std::max(0.0f, px * lx + py * ly + pz * lz);
        const float rim = std::pow(1 - pz, 3.0f) * (0.3f + diffuse);
        Rgb lit = surface * (0.06f + 1.05f * diffuse) + Rgb{255, 150, 120} * (0.9f * rim) + Rgb{20, 24, 60} * 0.5f;
        body = {lit, clamp01((1 - r) * planet_radius + 0.5f)};
    }
    // From here the colour is held multiplied by alpha, which makes each layering step a plain
    // blend. The return divides alpha out again, because landscape's mix applies it once more, and
    // skips that when alpha is 0.
    Rgb colour = back.colour * back.alpha;
    float alpha = back.alpha;
    colour = colour * (1 - body.alpha) + body.colour * body.alpha;
    alpha = alpha * (1 - body.alpha) + body.alpha;
    colour = colour * (1 - front.alpha) + front.colour * front.alpha;
    alpha = alpha * (1 - front.alpha) + front.alpha;
    return {alpha > 0 ? colour * (1 / alpha) : colour, alpha};
}

// Two ranges of hills: the far one hazy, the near one dark, both with a rim
// of sunlight on their crests. A valley in the middle lets the sun through.
float far_ridge(float x)
{
    // Scales the hills down to 0.12 of their height near the sun and up to full height 300 pixels
    // away. A smaller y is higher, so crests stay within 84 pixels above the horizon.
    const float open = 0.12f + 0.88f * std::pow(smooth(30, 300, std::fabs(x - sun_x)), 1.2f);
    return horizon - 6 - 78 * open * fbm(x / 70, 3.5f, 5);
}

float near_ridge(float x)
{
    // Zero within 150 pixels of the sun. The ridge then sits 2 pixels below the horizon, where
    // landscape is not sampled, so it disappears.
    const float open = std::pow(smooth(150, 330, std::fabs(x - sun_x)), 1.5f);
    return horizon + 2 - 120 * open * (0.35f + 0.65f * fbm(x / 45 + 40, 8.5f, 5));
}

Rgb hills(float x, float y, Rgb behind)
{
    const float glow = std::exp(-std::fabs(x - sun_x) / 160);
    const float near = near_ridge(x), far = far_ridge(x);
    // The near range is tested first because it hides the far one.
    if (y >= near) {
        const float depth = y - near;
        Rgb colour = mix(Rgb{52, 24, 56}, Rgb{22, 12, 32}, smooth(0, 60, depth));
        colour = colour * (0.75f + 0.5f * fbm(x / 9, y / 5, 4));  // rock and scrub
        colour = colour + Rgb{255, 150, 100} * (0.75f * glow * std::exp(-depth / 1.6f));
        // Coverage runs from a half on the crest to full a sixth of a pixel below it.
        const float cover = clamp01(depth * samples + 0.5f);
        return mix(behind, colour, cover);
    }
    if (y >= far) {
        const float depth = y - far;
        Rgb colour = mix(Rgb{120, 56, 104}, Rgb{200, 92, 96}, smooth(0, horizon - far + 1, depth));
        colour = colour + Rgb{255, 170, 110} * (0.6f * glow * std::exp(-depth / 2.0f));
        colour = colour + Rgb{255, 140, 80} * (0.25f * glow * smooth(far, horizon, y));
        const float cover = clamp01(depth * samples + 0.5f);
        return mix(behind, colour, cover);
    }
    return behind;
}

Rgb sun(float x, float y, Rgb behind)
{
    const float d = std::hypot(x - sun_x, y - sun_y);
    if (d > sun_radius + 1)
        return behind;
    // Squaring keeps most of the disc near white and leaves the orange to its rim.
    const float limb = d / sun_radius;
    const Rgb disc = mix(Rgb{255, 252, 235}, Rgb{255, 196, 120}, limb * limb);
    return mix(behind, disc, clamp01((sun_radius - d) * samples + 0.5f));
}

// Chrome: the sky above the horizon line of its reflection, warm ground below.
Rgb chrome(float v)
{
    // v is 0 at the top of the capitals and 1 at the baseline, though bevels push it outside that
    // range. The jump at 0.52 from near white to dark brown is the reflected horizon and gives the
    // metal look.
    if (v < 0.52f)
        return mix(Rgb{30, 56, 150}, Rgb{232, 240, 255}, std::pow(smooth(-0.1f, 0.52f, v), 1.6f));
    return mix(Rgb{70, 30, 40}, Rgb{255, 214, 150}, std::pow(clamp01((v - 0.52f) / 0.55f), 0.7f));
}

// Four cases from the outside in: untouched background, glow with outline, extruded side, face.
// The distance d and the search for a side choose between them.
Rgb logo_over(const Logo& logo, float x, float y, Rgb behind)
{
    const float d = logo.at(x, y);
    // The extruded block reaches about 10 pixels from the face and its outline under 2 more, so
    // only glow is cut off here, by then about 1 level in 255.
    if (d < -30)
        return behind;
    // A soft glow around the letters.
    Rgb colour = behind + Rgb{255, 110, 170} * (0.35f * std::exp(std::min(0.0f, d) / 7));

    // The extruded sides, stepping down and right away from the face.
    constexpr int depth = 10;
    // Ten steps carry the block 4.5 pixels right and 9 down.
    constexpr float step_x = 0.45f, step_y = 0.9f;
    float side = -1;
    // Walks back along the extrusion to the first step that lands in the face. side becomes 1 to
    // 10, or stays -1 if this point is not on the block.
    for (int k = 1; k <= depth && side < 0; ++k)
        if (logo.at(x - k * step_x, y - k * step_y) > 0)
            side = float(k);
    if (d <= 0 && side < 0) {
        // Dark outline just outside the letters.
        float outline = -100;
        // The largest distance over the face and all its shifted copies outlines the whole block,
        // not just the letters. The line starts at -1.6 pixels and is solid from about -0.93.
        for (int k = 0; k <= depth; ++k)
            outline = std::max(outline, logo.at(x - k * step_x, y - k * step_y));
        return mix(colour, Rgb{12, 6, 30}, clamp01((outline + 1.6f) * samples * 0.5f));
    }
    if (d <= 0) {
        const float t = side / depth;
        Rgb wall = mix(Rgb{70, 52, 140}, Rgb{24, 14, 56}, t);
        wall = wall + Rgb{255, 140, 90} * (0.35f * (1 - t));  // sunlight from below
        return wall;
    }

    // The face: flat in the middle, a bevel of 5 pixels round the edge.
    constexpr float bevel = 5;
    const float e = 0.5f;
    // The gradient of the field, which points inwards because distances grow that way. The small
    // addend below avoids dividing by zero along the middle of a stroke, where opposite sides
    // cancel.
    float gx = logo.at(x + e, y) - logo.at(x - e, y), gy = logo.at(x, y + e) - logo.at(x, y - e);
    const float glen = std::hypot(gx, gy) + 1e-6f;
    gx /= glen;
    gy /= glen;
    float nx = 0, ny = 0, nz = 1;
    if (d < bevel) {
        // The normal leans outwards, against the gradient, at one slope over the whole bevel.
        // Where the gradient is 1 long, nz is 1 / sqrt(2.21), about 0.67.
        nx = -gx * 1.1f;
        ny = -gy * 1.1f;
        const float n = std::sqrt(nx * nx + ny * ny + 1);
        nx /= n;
        ny /= n;
        nz = 1 / n;
    }
    const float v = (y - Logo::cap_top) / (Logo::baseline - Logo::cap_top);
    // The normal shifts the place the reflection is read from. On a top edge ny is about -0.74, so
    // v drops by a third and the bevel shows higher sky.
    Rgb face = chrome(v + ny * 0.45f + nx * 0.12f);
    // A specular highlight from the sun low on the left, and a cool one from above.
    const float hx = -0.45f, hy = 0.55f, hz = 0.70f;
    // The high powers confine both highlights to the bevels: on the flat face the bases are 0.7
    // and 0.6, which come to practically nothing.
    const float sun_glint = std::pow(std::max(0.0f, nx * hx + ny * hy + nz * hz), 30.0f);
    const float top = std::pow(std::max(0.0f, -ny * 0.8f + nz * 0.6f), 40.0f);
    face = face + Rgb{255, 210, 160} * (1.2f * sun_glint) + Rgb{220, 235, 255} * (0.6f * top);
    return mix(colour, face, clamp01(d * samples + 0.5f));
}

Rgb glints(float x, float y)
{
    struct Glint {
        float x, y, size;
    };
    // These are fixed picture positions, not derived from the logo, so they do not follow a change
    // to its word or place.
    static const Glint glint[] = {{168, 100, 1.0f}, {498, 108, 0.8f}, {318, 214, 0.6f}};
    Rgb light;
    for (const Glint& g : glint) {
        const float dx = std::fabs(x - g.x), dy = std::fabs(y - g.y);
        const float core = std::exp(-(dx * dx + dy * dy) / (4 * g.size));
        const float rays = std::exp(-dy * 1.6f) * std::exp(-dx / (16 * g.size)) + std::exp(-dx * 1.6f) * std::exp(-dy / (16 * g.size));
        light = light + Rgb{255, 255, 255} * (1.4f * (core + rays));
    }
    return light;
}

// The landscape without the logo. The sea mirrors it without the planet,
// whose reflection would fall below the picture's lower edge.
Rgb landscape(float x, float y, bool mirrored)
{
    Rgb colour = sky(x, y) + stars(x, y);
    const Layer p = mirrored ? Layer{} : planet(x, y);
    colour = mix(colour, p.colour, p.alpha);
    colour = sun(x, y, colour);
    return hills(x, y, colour);
}

// The sea mirrors the sky, rippled more strongly near the viewer, with the
// sun's glitter path down the middle.
Rgb sea(float x, float y)
{
    const float below = y - horizon, t = below / (height - horizon);
    // The 1.5 keeps the logarithm finite at the horizon itself.
    const float rows = 28 * std::log(below + 1.5f);  // wave rows bunch up towards the horizon
    // Noise cells are about 4 pixels wide at the horizon and 60 at the lower edge, so waves
    // broaden towards the viewer.
    const float scale_x = 0.018f / (0.08f + t);
    const float wave = fbm(x * scale_x, rows * 0.5f, 3) - 0.5f;
    const float dx = wave * 14 * t, dy = wave * (3 + 24 * t);
    // Rows are reflected about the horizon. The ripple can push the mirrored row past it: 1 below
    // with dy = 1.5 would give horizon + 0.5. The min keeps the lookup on the land side.
    Rgb mirrored = landscape(x + dx, std::min(horizon - 0.5f, horizon - below + dy), true);
    // The share of reflected light falls from 0.85 at the horizon to 0.5 near the viewer, and dark
    // water makes up the rest.
    const float fresnel = 0.85f - 0.35f * t;
    Rgb colour = mirrored * fresnel + Rgb{8, 10, 30} * (1 - fresnel);

    const float path = std::exp(-std::pow((x - sun_x) / (14 + 110 * t), 2.0f));
    const float sparkle = smooth(0.62f, 0.85f, noise(x * (0.45f / (0.15f + t)), rows * 1.6f));
    colour = colour + Rgb{255, 210, 150} * (1.3f * path * sparkle) + Rgb{255, 140, 80} * (0.25f * path);
    return colour;
}

// The logo is drawn only above the horizon. Its box ends at row 260, so no part of it is lost.
Rgb shade(const Logo& logo, float x, float y)
{
    Rgb colour = y < horizon ? logo_over(logo, x, y, landscape(x, y, false)) : sea(x, y);
    return colour + glints(x, y);
}

// ---------------------------------------------------------------- colours

using Colour = std::array<float, 3>;

// Left squared because it is only compared.
float distance2(const Colour& a, const Colour& b)
{
    // Green weighs most with the eye, blue least.
    const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// The level a 6-bit DAC shows for an 8-bit wish, back in 8 bits.
float dac(float level)
{
    // A level of 100 becomes step 25 of 63 and comes back as 101. The results are whole numbers
    // from 0 to 255, so write_png's casts to bytes lose nothing.
    const int six = std::min(63, std::max(0, int(std::lround(level * 63 / 255))));
    return float(std::lround(six * 255.0 / 63));
}

// Splits the pixels into boxes of similar colour and returns each box's mean. The palette is
// shorter than count if the boxes run out of differing colours first.
std::vector<Colour> median_cut(const std::vector<Colour>& pixels, size_t count)
{
    struct Box {
        std::vector<uint32_t> members;
        int axis = 0;
        float range = 0;
    };
    auto measure = [&](Box& box) {
        Colour lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (uint32_t i : box.members)
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], pixels[i][c]);
                hi[c] = std::max(hi[c], pixels[i][c]);
            }
        // Roughly the square roots of the weights in distance2, since a range is a length and not
        // a square.
        const float weight[3] = {1.7f, 2.0f, 1.4f};
        box.range = 0;
        for (int c = 0; c < 3; ++c)
            if ((hi[c] - lo[c]) * weight[c] > box.range) {
                box.range = (hi[c] - lo[c]) * weight[c];
                box.axis = c;
            }
    };
    std::vector<Box> boxes(1);
    for (uint32_t i = 0; i < pixels.size(); ++i)
        boxes[0].members.push_back(i);
    measure(boxes[0]);
    while (boxes.size() < count) {
        // Split the box with the widest spread, weighted by how many pixels it holds.
        size_t widest = 0;
        float best = -1;
        for (size_t b = 0; b < boxes.size(); ++b) {
            // The root tempers the pixel count: four times the pixels only doubles the score.
            const float score = boxes[b].range * std::sqrt(float(boxes[b].members.size()));
            if (boxes[b].members.size() > 1 && score > best) {
                best = score;
                widest = b;
            }
        }
        // Each box left holds a single pixel or a single colour, so no split would gain anything.
        if (best <= 0)
            break;
        Box& box = boxes[widest];
        const int axis = box.axis;
        // Equal values are ordered by index, so the halves do not depend on how the library's sort
        // treats ties.
        std::sort(box.members.begin(), box.members.end(), [&](uint32_t a, uint32_t b) {
            return pixels[a][axis] < pixels[b][axis] || (pixels[a][axis] == pixels[b][axis] && a < b);
        });
        Box upper;
        // The upper half must be copied before the box is cut. With at least 2 members neither
        // half is empty, so the means below have no zero divisor. push_back comes last because it
        // can move the boxes and invalidate the reference.
        upper.members.assign(box.members.begin() + box.members.size() / 2, box.members.end());
        box.members.resize(box.members.size() / 2);
        measure(box);
        measure(upper);
        boxes.push_back(std::move(upper));
    }
    std::vector<Colour> palette;
    for (const Box& box : boxes) {
        Colour sum{0, 0, 0};
        for (uint32_t i : box.members)
            for (int c = 0; c < 3; ++c)
                sum[c] += pixels[i][c];
        for (float& s : sum)
            s /= float(box.members.size());
        palette.push_back(sum);
    }
    return palette;
}

// On a tie the lowest index wins.
size_t nearest(const std::vector<Colour>& palette, const Colour& colour)
{
    size_t best = 0;
    float best_d = 1e30f;
    for (size_t i = 0; i < palette.size(); ++i) {
        const float d = distance2(palette[i], colour);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// Each round assigns the pixels to the palette as it stood at the start of the round, then moves
// each entry to the mean of its pixels. An entry that got none keeps its colour, which avoids
// dividing by zero.
void refine(const std::vector<Colour>& pixels, std::vector<Colour>& palette, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::array<double, 4>> sums(palette.size(), {0, 0, 0, 0});
        for (const Colour& p : pixels) {
            auto& s = sums[nearest(palette, p)];
            s[0] += p[0];
            s[1] += p[1];
            s[2] += p[2];
            s[3] += 1;
        }
        for (size_t i = 0; i < palette.size(); ++i)
            if (sums[i][3] > 0)
                palette[i] = {float(sums[i][0] / sums[i][3]), float(sums[i][1] / sums[i][3]),
                              float(sums[i][2] / sums[i][3])};
    }
}

// Floyd-Steinberg, scanning each row in alternate directions.
std::vector<uint8_t> dither(std::vector<Colour> image, const std::vector<Colour>& palette)
{
    // image is a private copy, since the errors are added into it as the scan goes on.
    std::vector<uint8_t> indexes(image.size());
    for (int y = 0; y < height; ++y) {
        const bool forward = y % 2 == 0;
        for (int n = 0; n < width; ++n) {
            const int x = forward ? n : width - 1 - n, ahead = forward ? 1 : -1;
            Colour& want = image[size_t(y) * width + x];
            // Error received from neighbours can push a value out of range. Clamping before the
            // search keeps unreachable amounts from being passed on and building up.
            for (float& c : want)
                c = std::min(255.0f, std::max(0.0f, c));
            const size_t index = nearest(palette, want);
            indexes[size_t(y) * width + x] = uint8_t(index);
            for (int c = 0; c < 3; ++c) {
                const float error = want[c] - palette[index][c];
                // The four shares add up to 16/16. An error of 8 sends 3.5 ahead, 1.5, 2.5 and 0.5
                // to the row below. Shares that fall off the picture are dropped. Targets are
                // pixels not yet scanned, so want stays fixed during the loop.
                auto spread = [&](int sx, int sy, float share) {
                    if (sx >= 0 && sx < width && sy < height)
                        image[size_t(sy) * width + sx][c] += error * share;
                };
                spread(x + ahead, y, 7 / 16.0f);
                spread(x - ahead, y + 1, 3 / 16.0f);
                spread(x, y + 1, 5 / 16.0f);
                spread(x + ahead, y + 1, 1 / 16.0f);
            }
        }
    }
    return indexes;
}

void write_png(const std::string& path, const std::vector<uint8_t>& indexes, const std::vector<Colour>& palette)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "drawpicture: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must be in place before the first call
    // that can fail in writing.
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "drawpicture: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte;
    for (const Colour& c : palette)
        plte.push_back({png_byte(c[0]), png_byte(c[1]), png_byte(c[2])});
    // The header and palette must be set before png_write_info, which writes them out ahead of the
    // rows.
    png_set_PLTE(png, info, plte.data(), int(plte.size()));
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, &indexes[size_t(y) * width]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawpicture OUT.png\n");
        return 1;
    }
    const Logo logo = make_logo();

    std::vector<Colour> image(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb sum;
            // Samples sit at 1/6, 3/6 and 5/6 of the pixel, the centres of a 3x3 grid.
            for (int j = 0; j < samples; ++j)
                for (int i = 0; i < samples; ++i)
                    sum = sum + shade(logo, x + (i + 0.5f) / samples, y + (j + 0.5f) / samples);
            sum = sum * (1.0f / (samples * samples));
            // Clamping comes after averaging, so a very bright sample still lifts its whole pixel
            // and softens the edge of a highlight.
            image[size_t(y) * width + x] = {std::min(255.0f, sum.r), std::min(255.0f, sum.g), std::min(255.0f, sum.b)};
        }

    // 255 colours from the picture, refined, then pure white for the
    // highlights; all at the levels the DAC can show, darkest first.
    std::vector<Colour> palette = median_cut(image, 255);
    // White is added after this step, so the averaging cannot pull it away from pure white.
    refine(image, palette, 6);
    palette.push_back({255, 255, 255});
    // Rounding before dithering lets the error diffusion make up for the DAC's coarse steps as
    // well. Entries that become equal do no harm: nearest takes the first.
    for (Colour& c : palette)
        for (float& level : c)
            level = dac(level);
    // Ties in brightness fall back to comparing components, which fixes the order completely.
    std::sort(palette.begin(), palette.end(), [](const Colour& a, const Colour& b) {
        const float la = a[0] * 3 + a[1] * 6 + a[2], lb = b[0] * 3 + b[1] * 6 + b[2];
        return la < lb || (la == lb && a < b);
    });
    // At most 255 + 1 entries exist, so this only ever pads with black at the end, after the
    // sorted colours.
    palette.resize(256, Colour{0, 0, 0});

    write_png(argv[1], dither(image, palette), palette);
    return 0;
}
