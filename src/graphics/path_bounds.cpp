/*
 * Computes the box around a path. CalcBoundingBox walks the points record by record, keeping the
 * last point of one record as the start of the next, and kRecordKinds picks the function that adds
 * a record to the Bounds. Moves and lines add their end point, Bézier curves are sampled, and arcs
 * are converted from end points to a centre and two angles so that their extremes can be tested.
 * The geometry is done in double and narrowed to float only when the finished box is read.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include <tessel/path.h>

#include "foundation/checked.h"
#include "graphics/coordinates.h"
#include "graphics/path_records.h"

using namespace tessel;

namespace {

constexpr double kHalfTurn = kPi;
constexpr double kQuarterTurn = kHalfTurn / 2;
constexpr double kFullTurn = kHalfTurn * 2;
constexpr double kRadiansPerDegree = kPi / kHalfTurnDegrees;

struct Vector {
    double x;
    double y;

    friend Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y}; }
    friend Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y}; }
    friend Vector operator*(double factor, Vector v) { return {factor * v.x, factor * v.y}; }
};

Vector PositionOf(const CA_PathPoint& point) {
    return {point.x, point.y};
}

double Length(Vector v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

Vector Rotated(Vector v, double angle) {
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    return {cosine * v.x - sine * v.y, sine * v.x + cosine * v.y};
}

// The signed angle from `a` to `b`. Rounding can take the cosine of a half turn beyond -1.
double CA_VectorAngle(Vector a, Vector b) {
    // Neither vector may have a length of zero, or this divides zero by zero.
    const double cosine = (a.x * b.x + a.y * b.y) / (Length(a) * Length(b));
    const double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
    // The cross product gives the direction: from (1, 0) to (0, -1) it is -1, so the angle is
    // minus a quarter turn. An exact half turn counts as positive.
    return a.x * b.y - a.y * b.x < 0 ? -angle : angle;
}

// A box that grows to contain points. A coordinate that is NaN is passed over.
class Bounds {
public:
    // Starting from a point of the path keeps the origin out of the box unless the path goes
    // there.
    explicit Bounds(Vector first) : m_least(first), m_greatest(first) {}

    void Add(Vector point) {
        // The order of the arguments matters: std::min and std::max return the first one when a
        // comparison with NaN fails, so the old bound stays.
        m_least = {std::min(m_least.x, point.x), std::min(m_least.y, point.y)};
        m_greatest = {std::max(m_greatest.x, point.x), std::max(m_greatest.y, point.y)};
    }

    CCA_GRect Rect() const {
        return {static_cast<float>(m_least.x), static_cast<float>(m_least.y),
                static_cast<float>(m_greatest.x), static_cast<float>(m_greatest.y)};
    }

private:
    Vector m_least;
    Vector m_greatest;
};

// Samples pointAt(t, 1 - t) about once per unit of `length`, leaving out t = 1.
void AddSamples(Bounds& bounds, double length, auto pointAt) {
    constexpr int kMinSteps = 10;
    constexpr int kMaxSteps = 65536;
    // A curve of length 3 still gets 10 steps, and a huge one stops at 65536, which bounds the
    // work.
    const int steps = std::clamp(SaturateToInt(length), kMinSteps, kMaxSteps);
    for (int step = 0; step < steps; ++step) {
        const double t = static_cast<double>(step) / steps;
        bounds.Add(pointAt(t, 1 - t));
    }
}

// Here and below, a segment is a record preceded by the point at which it starts.
using Segment = std::span<const CA_PathPoint>;

void AddQuadratic(Bounds& bounds, Segment segment) {
    const Vector start = PositionOf(segment[0]);
    const Vector control = PositionOf(segment[1]);
    const Vector end = PositionOf(segment[2]);
    // The way past the control point is never shorter than the curve, so it serves as the estimate
    // of length. With coordinates 0, 10 and 0 the middle sample is 2 * 0.5 * 0.5 * 10 = 5: the box
    // follows the curve and not the control point.
    AddSamples(bounds, Length(control - start) + Length(end - control), [&](double t, double u) {
        return u * u * start + 2 * t * u * control + t * t * end;
    });
    // The samples stop short of t = 1, so the end is added exactly.
    bounds.Add(end);
}

void AddCubic(Bounds& bounds, Segment segment) {
    const Vector start = PositionOf(segment[0]);
    const Vector first = PositionOf(segment[1]);
    const Vector second = PositionOf(segment[2]);
    const Vector end = PositionOf(segment[3]);
    const double length = Length(first - start) + Length(second - first) + Length(end - second);
    AddSamples(bounds, length, [&](double t, double u) {
        return u * u * u * start + 3 * t * u * u * first + 3 * t * t * u * second + t * t * t * end;
    });
    bounds.Add(end);
}

struct EndpointArc {
    Vector start;
    Vector radii;
    double rotation;
    bool large;
    bool sweep;
    Vector end;
};

// Runs in increasing angle from `from` to `to`, both within one turn.
struct CentreArc {
    Vector centre;
    Vector radii;
    double from;
    double to;
};

EndpointArc ArcOf(Segment segment) {
    // The starting point takes index 0, which puts the points written by ArcTo at 1 to 4. Radii
    // lose their sign, and degrees become radians.
    return {.start = PositionOf(segment[0]),
            .radii = {std::abs(segment[1].x), std::abs(segment[1].y)},
            .rotation = segment[2].x * kRadiansPerDegree,
            .large = segment[2].y != 0,
            .sweep = segment[3].x != 0,
            .end = PositionOf(segment[4])};
}

double WithinOneTurn(double angle) {
    // One correction is enough, because ToCentreForm passes angles within one turn either way:
    // minus a quarter turn becomes three quarters.
    if (angle < 0)
        return angle + kFullTurn;
    return angle > kFullTurn ? angle - kFullTurn : angle;
}

double Square(double value) {
    return value * value;
}

// Follows SVG 1.1, F.6.5 and F.6.6. Nothing for an arc that ends where it starts.
std::optional<CentreArc> ToCentreForm(const EndpointArc& arc) {
    const Vector half = Rotated(0.5 * (arc.start - arc.end), -arc.rotation);
    // Both radii must be nonzero, which CA_GetArcExtents checks. A reach above 1 means that the
    // ellipse is too small to join the ends: level ends 20 apart with radii of 5 and no rotation
    // give 100 / 25 = 4, so the radii double to 10.
    const double reach =
        Square(half.x) / Square(arc.radii.x) + Square(half.y) / Square(arc.radii.y);
    const auto [rx, ry] = reach > 1 ? std::sqrt(reach) * arc.radii : arc.radii;
    const double spread = Square(rx * half.y) + Square(ry * half.x);
    if (spread == 0)
        return std::nullopt;

    // With enlarged radii the numerator is zero in theory, and rounding can put it just below; the
    // absolute value keeps the root real.
    const double distance = std::sqrt(std::abs((Square(rx * ry) - spread) / spread));
    // Two ellipses of this size can pass through both ends, and the flags choose between their
    // centres. This centre is still relative to the midpoint of the ends and unrotated; the result
    // below undoes both.
    const Vector centre = (arc.large == arc.sweep ? -distance : distance) *
                          Vector{rx * half.y / ry, -ry * half.x / rx};
    const Vector toStart{(half.x - centre.x) / rx, (half.y - centre.y) / ry};
    const Vector toEnd{(-half.x - centre.x) / rx, (-half.y - centre.y) / ry};
    const double startAngle = CA_VectorAngle({1, 0}, toStart);
    const double endAngle = startAngle + CA_VectorAngle(toStart, toEnd);
    return CentreArc{.centre = Rotated(centre, arc.rotation) + 0.5 * (arc.start + arc.end),
                     .radii = {rx, ry},
                     .from = WithinOneTurn(arc.sweep ? startAngle : endAngle),
                     .to = WithinOneTurn(arc.sweep ? endAngle : startAngle)};
}

// The ends of the arc and the extremes that it passes, all on the unrotated ellipse.
void CA_GetArcExtents(Bounds& bounds, Segment segment) {
    const EndpointArc given = ArcOf(segment);
    // An arc without one of its radii counts as a straight line, and the divisions in ToCentreForm
    // are avoided.
    if (given.radii.x == 0 || given.radii.y == 0) {
        bounds.Add(given.end);
        return;
    }
    const std::optional<CentreArc> arc = ToCentreForm(given);
    if (!arc)
        return;

    const auto addTowards = [&](Vector direction) {
        bounds.Add(arc->centre + Vector{arc->radii.x * direction.x, arc->radii.y * direction.y});
    };
    addTowards({std::cos(arc->from), std::sin(arc->from)});
    addTowards({std::cos(arc->to), std::sin(arc->to)});

    // Ends too close to tell apart are a whole turn only for the large arc.
    const bool wraps = arc->to == arc->from ? given.large : arc->to < arc->from;
    // The direction (1, 0) stands for both angle 0 and a full turn, as WithinOneTurn can return
    // either.
    constexpr Vector kExtremes[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    for (std::size_t quarter = 0; quarter < std::size(kExtremes); ++quarter) {
        const double angle = static_cast<double>(quarter) * kQuarterTurn;
        const bool started = angle >= arc->from;
        const bool unfinished = angle <= arc->to;
        // A range that wraps passes angle 0, so one condition is enough: from 270 to 90 degrees it
        // takes in 0, 90, 270 and 360 but not 180. Otherwise the angle must meet both.
        if (wraps ? started || unfinished : started && unfinished)
            addTowards(kExtremes[quarter]);
    }
}

void AddEnd(Bounds& bounds, Segment segment) {
    bounds.Add(PositionOf(segment.back()));
}

struct RecordKind {
    int flags;
    // Counts the points of the record itself, without the starting point that comes before it in a
    // segment.
    std::size_t length;
    void (*add)(Bounds&, Segment);
};

// The first kind that shares a flag with a point decides; a point that has none is passed over.
constexpr RecordKind kRecordKinds[] = {
    {CA_PathFlag_Move | CA_PathFlag_Line | CA_PathFlag_Start | CA_PathFlag_Close, 1, AddEnd},
    {CA_PathFlag_Quadratic, kQuadraticPoints, AddQuadratic},
    {CA_PathFlag_Cubic, kCubicPoints, AddCubic},
    {CA_PathFlag_Arc, kArcPoints, CA_GetArcExtents},
};

const RecordKind* KindOf(const CA_PathPoint& point) {
    for (const RecordKind& kind : kRecordKinds) {
        if (point.flags & kind.flags)
            return &kind;
    }
    return nullptr;
}

}  // namespace

CCA_GRect CCA_Path::GetBoundingBox() const {
    // CalcBoundingBox reads the first point at once, so an empty path must not reach it.
    return IsEmpty() ? CCA_GRect() : CalcBoundingBox();
}

CCA_GRect CCA_Path::CalcBoundingBox() const {
    // Always begins with the current point.
    std::span<const CA_PathPoint> rest = m_points;
    Bounds bounds(PositionOf(rest.front()));
    while (rest.size() > 1) {
        const RecordKind* kind = KindOf(rest[1]);
        const std::size_t length = kind ? kind->length : 1;
        // A record cut short ends the walk. A cubic needs its 3 points besides the current one, so
        // with only 3 left in all nothing more is added.
        if (length >= rest.size())
            break;
        if (kind)
            kind->add(bounds, rest.first(1 + length));
        // Leaves the last point of this record at the front, where the next one finds its start.
        rest = rest.subspan(length);
    }
    return bounds.Rect();
}
