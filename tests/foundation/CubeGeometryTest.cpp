/*
 * Tests the cube geometry functions. Face points (a face number with u, v in [-1, 1]) become
 * directions and are mapped back again. Edges that seams join must give the same direction from
 * both faces. Yaw/pitch and equirectangular pixel positions are checked against known faces and
 * directions. StoredToPictureIndex, which maps stored face pixels with repeated tile borders to
 * picture pixels, is checked against a worked table.
 */
#include "foundation/CubeGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace panomix {
namespace {

constexpr double kTolerance = 1e-12;

// FaceToDirection gives vectors of any length, so both sides are scaled to unit length before
// comparing.
Direction Normalised(Direction d) {
  const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return {d.x / length, d.y / length, d.z / length};
}

void ExpectSameDirection(Direction a, Direction b) {
  a = Normalised(a);
  b = Normalised(b);
  EXPECT_NEAR(a.x, b.x, kTolerance);
  EXPECT_NEAR(a.y, b.y, kTolerance);
  EXPECT_NEAR(a.z, b.z, kTolerance);
}

TEST(CubeGeometryTest, FacePointsRoundTripThroughDirections) {
  for (int face = 1; face <= 6; ++face) {
    // Every sample lies inside the face, never on an edge where two faces give the same direction
    // and either face could come back.
    for (double u : {-0.9, -0.3, 0.0, 0.45, 0.99}) {
      for (double v : {-0.99, -0.2, 0.0, 0.6, 0.9}) {
        SCOPED_TRACE(testing::Message() << "face " << face << " u " << u << " v " << v);
        const FacePoint p = DirectionToFace(FaceToDirection(face, u, v));
        EXPECT_EQ(p.face, face);
        EXPECT_NEAR(p.u, u, kTolerance);
        EXPECT_NEAR(p.v, v, kTolerance);
      }
    }
  }
}

// The edges that the build's seam stitching joins, written as a point t in [-1, 1] along
// each edge: the two faces must meet in the same direction at every t.
struct Seam {
  int a;
  char edgeA;  // 'l', 'r', 't', 'b'
  int b;
  char edgeB;
  bool reversed;  // B runs the other way along the edge
};

// Edge letters set one coordinate: l is u = -1, r is u = 1, t is v = -1, b is v = 1; t is the
// other coordinate along the edge.
FacePoint PointOnEdge(int face, char edge, double t) {
  switch (edge) {
    case 'l':
      return {face, -1, t};
    case 'r':
      return {face, 1, t};
    case 't':
      return {face, t, -1};
    default:
      return {face, t, 1};
  }
}

TEST(CubeGeometryTest, FacesMeetWhereTheSeamsJoinThem) {
  const Seam seams[] = {
      {2, 'r', 1, 'l', false}, {1, 'r', 4, 'l', false}, {4, 'r', 3, 'l', false},
      {3, 'r', 2, 'l', false}, {5, 'b', 1, 't', false}, {5, 'l', 2, 't', false},
      {5, 'r', 4, 't', true},  {5, 't', 3, 't', true},  {6, 't', 1, 'b', false},
  };
  for (const Seam& seam : seams) {
    for (double t : {-1.0, -0.5, 0.25, 1.0}) {
      SCOPED_TRACE(testing::Message()
                   << seam.a << seam.edgeA << " ~ " << seam.b << seam.edgeB << " at " << t);
      const FacePoint a = PointOnEdge(seam.a, seam.edgeA, t);
      // For a reversed seam, t on one face meets -t on the other: face 5's right edge at 0.25
      // meets face 4's top edge at -0.25.
      const FacePoint b = PointOnEdge(seam.b, seam.edgeB, seam.reversed ? -t : t);
      ExpectSameDirection(FaceToDirection(a.face, a.u, a.v), FaceToDirection(b.face, b.u, b.v));
    }
  }
}

TEST(CubeGeometryTest, YawAndPitchLookAtTheNamedFaces) {
  struct Case {
    double yawDegrees, pitchDegrees;
    int face;
  };
  // Straight ahead is the centre of face 1. Positive yaw turns toward face 4, negative yaw toward
  // face 2. Pitch up looks at face 5 and pitch down at face 6.
  const Case cases[] = {{0, 0, 1}, {90, 0, 4}, {180, 0, 3}, {-90, 0, 2}, {0, 90, 5}, {0, -90, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << c.yawDegrees << " pitch " << c.pitchDegrees);
    const FacePoint p = DirectionToFace(
        DirectionFromYawPitch(c.yawDegrees * kPi / 180, c.pitchDegrees * kPi / 180));
    EXPECT_EQ(p.face, c.face);
    EXPECT_NEAR(p.u, 0, kTolerance);
    EXPECT_NEAR(p.v, 0, kTolerance);
  }
  // Looking up from ahead, the top of the view leans back: face 5's top edge is face 3's.
  const FacePoint above = DirectionToFace(DirectionFromYawPitch(kPi, 80 * kPi / 180));
  EXPECT_EQ(above.face, 5);
  EXPECT_LT(above.v, 0);
}

TEST(CubeGeometryTest, EquirectangularCentreLooksAheadAndRoundTrips) {
  const int width = 360, height = 180;
  // Positions are pixel indices whose centres lie half a pixel on. So x 179.5 of 360 is the middle
  // column, which looks ahead. y -0.5 is the top edge, which looks straight up. x 89.5 is a
  // quarter of the way across, which looks toward -x.
  ExpectSameDirection(EquirectToDirection(179.5, 89.5, width, height), {0, 0, 1});
  ExpectSameDirection(EquirectToDirection(89.5, 89.5, width, height), {-1, 0, 0});
  ExpectSameDirection(EquirectToDirection(179.5, -0.5, width, height), {0, 1, 0});
  for (double x : {0.0, 37.25, 200.0, 359.0}) {
    for (double y : {3.0, 90.0, 170.5}) {
      double bx = 0, by = 0;
      DirectionToEquirect(EquirectToDirection(x, y, width, height), width, height, bx, by);
      EXPECT_NEAR(bx, x, 1e-9);
      EXPECT_NEAR(by, y, 1e-9);
    }
  }
}

TEST(CubeGeometryTest, StoredFaceBordersRepeatTheNeighbouringTile) {
  // A 32-pixel face has tiles of 8 pixels, each with 6 interior pixels: 24 in the picture.
  const double expected[] = {-1, 0,  1,  2,  3,  4,  5,  6,  5,  6,  7,  8,  9,  10, 11, 12,
                             11, 12, 13, 14, 15, 16, 17, 18, 17, 18, 19, 20, 21, 22, 23, 24};
  // Stored 0 is the border before the picture (-1). Stored 1 to 6 are the first tile's interior 0
  // to 5, and stored 7 repeats the next tile's first pixel, 6. Stored 8 repeats 5, and so on,
  // ending at 24, past the picture's 0 to 23.
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(StoredToPictureIndex(i, 32), expected[i]);
  }
}

}  // namespace
}  // namespace panomix
