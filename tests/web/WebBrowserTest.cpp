// The page of panomix web in a real browser: headless Chromium opens it from disk at
// 1280 x 720 with its controls hidden, and what it shows is held against panomix render of
// the same view. Skipped where Chromium is not installed (scripts/install-deps installs it).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/ImageLoad.h"
#include "image/Tga.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

// The least PSNR of a screenshot against panomix render of the same view. Measured on the
// demo's cubes at the default quality: 40.6 to 58.5 dB with WebGL (SwiftShader), 41.6 to
// 42.7 dB with the 2D canvas, the same over HTTP from the tile folder; the JPEG tiles, not
// the drawing, hold them there. A view 4 degrees off scores 16.4 dB.
constexpr double kMinScreenshotPsnr = 33;

using test::RunShell;

std::string Quoted(const std::string& word) {
  return test::ShellQuoted(word);
}

std::string ChromiumProgram() {
  for (const char* name : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(name, X_OK) == 0) return name;
  }
  return "";
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

Picture LoadPicture(const std::string& path) {
  ImageLoadError why;
  TgaImage* image = LoadImageFile(path.c_str(), nullptr, &why);
  Picture picture;
  if (image == nullptr) return picture;
  picture.width = image->width;
  picture.height = image->height;
  picture.rgb.assign(image->pixels,
                     image->pixels + static_cast<std::size_t>(picture.width) * picture.height * 3);
  TgaFree(image);
  return picture;
}

double Psnr(const Picture& a, const Picture& b) {
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) {
    const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.rgb.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct View {
  int cube;
  double yaw, pitch, fov;
  const char* what;
};

std::string Fragment(const View& v) {
  char text[160];
  std::snprintf(text, sizeof text, "#cube=%d&yaw=%g&pitch=%g&fov=%g&ui=0", v.cube, v.yaw, v.pitch,
                v.fov);
  return text;
}

// The demo's cube file and its page, made once for every test here.
class WebBrowserTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    const std::string program = Quoted(PANOMIX_PROGRAM);
    const std::string demo = *dir_ / "demo";
    built_ = RunShell(program + " demo " + Quoted(demo) + " >/dev/null") == 0 &&
             RunShell(program + " build -q " + Quoted(demo + "/demo.ini") + " >/dev/null") == 0 &&
             RunShell(program + " web " + Quoted(demo + "/demo.cub") + " -o " +
                      Quoted(demo + "/tour.html") + " >/dev/null") == 0 &&
             RunShell(program + " web " + Quoted(demo + "/demo.cub") + " --tiles -o " +
                      Quoted(demo + "/tiles") + " >/dev/null") == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    chromium_ = ChromiumProgram();
    if (chromium_.empty()) GTEST_SKIP() << "Chromium is not installed (scripts/install-deps)";
    ASSERT_TRUE(built_) << "the demo's cube file or its page could not be made";
  }

  static std::string Demo(const std::string& name) { return *dir_ / ("demo/" + name); }

  // Opens `url` in a fresh profile, with the browser's own traffic (updates, accounts) off
  // so that the network log holds only what the page asks for. `action` is --screenshot=
  // or --dump-dom; the browser's log goes to `log`.
  int Browse(const std::string& url, const std::string& action, const std::string& extra,
             const std::string& out, const std::string& log) const {
    const std::string profile = *dir_ / ("profile-" + std::to_string(++runs_));
    return RunShell("timeout 120 " + Quoted(chromium_) +
                    " --headless --no-sandbox --hide-scrollbars --window-size=1280,720"
                    " --use-angle=swiftshader --enable-unsafe-swiftshader --no-first-run"
                    " --disable-background-networking --disable-component-update --disable-sync"
                    " --disable-default-apps --disable-extensions --virtual-time-budget=10000"
                    " --user-data-dir=" +
                    Quoted(profile) + " " + extra + " " + action + " " + Quoted(url) + " >" +
                    Quoted(out) + " 2>" + Quoted(log));
  }

  // What tests/web/browser.js saw: the page opened in Chromium at 1280 x 720, a
  // screenshot taken once the viewer said its first view was whole, and the page's report
  // (its painter, when that view was whole, and with `drag`, the frame rate of a drag).
  struct Visit {
    Picture shot;
    std::string report;
  };
  // `page` is a path, or //HOST:PORT/PATH for one over HTTP.
  Visit Open(const std::string& page, const std::string& fragment, const std::string& flags = "",
             bool drag = false) const {
    const std::string shot = *dir_ / "shot.png", report = *dir_ / "report.json";
    std::remove(shot.c_str());
    const std::string url = (page.rfind("//", 0) == 0 ? "http:" : "file://") + page + fragment;
    RunShell(Quoted(PANOMIX_NODE) + " " + Quoted(PANOMIX_BROWSER_SCRIPT) + " " + Quoted(chromium_) +
             " " + Quoted(url) + " " + Quoted(shot) + (drag ? " --drag " : " ") + flags + " >" +
             Quoted(report) + " 2>&1");
    return {LoadPicture(shot), test::ReadFileText(report)};
  }

  Picture Screenshot(const std::string& page, const std::string& fragment,
                     const std::string& flags = "") const {
    const Visit visit = Open(page, fragment, flags);
    EXPECT_NE(visit.report.find("\"firstView\""), std::string::npos) << visit.report;
    return visit.shot;
  }

  Picture Render(const View& v) const {
    const std::string picture = *dir_ / "render.png";
    char options[160];
    std::snprintf(options, sizeof options, " --cube %d --yaw %g --pitch %g --fov %g", v.cube, v.yaw,
                  v.pitch, v.fov);
    if (RunShell(Quoted(PANOMIX_PROGRAM) + " render " + Quoted(Demo("demo.cub")) + options +
                 " -o " + Quoted(picture) + " >/dev/null") != 0) {
      return {};
    }
    return LoadPicture(picture);
  }

  static test::TempDir* dir_;
  static bool built_;
  std::string chromium_;
  mutable int runs_ = 0;
};

test::TempDir* WebBrowserTest::dir_ = nullptr;
bool WebBrowserTest::built_ = false;

const View kViews[] = {
    {1, 0, 0, 90, "ahead"},
    {1, 180, -60, 90, "down and back"},
    {2, 45, 20, 60, "the second cube"},
    {3, 60, -30, 120, "the third cube, wide"},
};

TEST_F(WebBrowserTest, WebGlShowsWhatRenderShows) {
  for (const View& v : kViews) {
    const Picture shot = Screenshot(Demo("tour.html"), Fragment(v));
    ASSERT_EQ(shot.width, 1280) << v.what << ": no screenshot";
    ASSERT_EQ(shot.height, 720) << v.what;
    const double psnr = Psnr(shot, Render(v));
    std::printf("%s: %.2f dB\n", v.what, psnr);
    EXPECT_GE(psnr, kMinScreenshotPsnr) << v.what;
  }
  // The comparison tells views apart: a few degrees off is far below the bound.
  const Picture ahead = Screenshot(Demo("tour.html"), Fragment(kViews[0]));
  EXPECT_LT(Psnr(ahead, Render({1, 4, 0, 90, "off"})), kMinScreenshotPsnr - 8);
}

TEST_F(WebBrowserTest, TheCanvasShowsWhatRenderShowsWithoutWebGl) {
  const std::string noWebGl = "--disable-webgl --disable-3d-apis";
  EXPECT_NE(Open(Demo("tour.html"), "#ui=0", noWebGl).report.find("\"painter\":\"canvas\""),
            std::string::npos);
  EXPECT_NE(Open(Demo("tour.html"), "#ui=0").report.find("\"painter\":\"webgl\""),
            std::string::npos);
  for (const View& v : {kViews[1], kViews[2]}) {
    const double psnr = Psnr(Screenshot(Demo("tour.html"), Fragment(v), noWebGl), Render(v));
    std::printf("%s: %.2f dB\n", v.what, psnr);
    EXPECT_GE(psnr, kMinScreenshotPsnr) << v.what;
  }
}

// Colour-key pixels are transparent: where render draws the key's magenta stripes, the page
// shows its black background, and the rest of the view as render does.
TEST_F(WebBrowserTest, ColourKeyPixelsShowThePageBehind) {
  const View keyed = {3, -120, 35, 120, "the third cube's keyed pillar"};
  const Picture shot = Screenshot(Demo("tour.html"), Fragment(keyed));
  const Picture render = Render(keyed);
  ASSERT_EQ(shot.rgb.size(), render.rgb.size());
  std::size_t magenta = 0, dark = 0;
  for (std::size_t i = 0; i + 2 < render.rgb.size(); i += 3) {
    if (render.rgb[i] != 255 || render.rgb[i + 1] != 0 || render.rgb[i + 2] != 255) continue;
    ++magenta;
    dark += shot.rgb[i] < 40 && shot.rgb[i + 1] < 40 && shot.rgb[i + 2] < 40;
  }
  ASSERT_GT(magenta, 5000u) << "the view shows no colour key";
  EXPECT_GT(dark, magenta * 95 / 100) << dark << " of " << magenta;
}

// A drag turns the view with the pointer, and the page's address keeps where it ended: the
// pointer moves 750 pixels to the right across 1280 at 90 degrees, which turns the view some
// 53 degrees to the left. How soon the first view was whole and how fast the drag redrew
// are printed, for the record: they depend on the machine's load.
TEST_F(WebBrowserTest, ADragTurnsTheViewAndTheAddressKeepsIt) {
  const Visit visit = Open(Demo("tour.html"), "#cube=1&ui=0", "", true);
  std::printf("%s", visit.report.c_str());
  const std::string key = "\"fragment\":\"#cube=1&yaw=";
  const std::size_t at = visit.report.find(key);
  ASSERT_NE(at, std::string::npos) << visit.report;
  const double yaw = std::stod(visit.report.substr(at + key.size()));
  EXPECT_LT(yaw, -20) << visit.report;
  EXPECT_GT(yaw, -90) << visit.report;
  EXPECT_NE(visit.report.find("&pitch=0&fov=90&ui=0\""), std::string::npos) << visit.report;
}

// Values out of range are clamped and those that are no numbers (or a cube the tour
// lacks) ignored: the page still shows a view, the one render gives for what is left.
TEST_F(WebBrowserTest, AFragmentOutOfRangeStillShowsAView) {
  const Picture shot = Screenshot(Demo("tour.html"), "#cube=9&yaw=abc&pitch=500&fov=1&ui=0&yaw=x1");
  const double psnr = Psnr(shot, Render({1, 0, 90, 30, "clamped"}));
  std::printf("clamped: %.2f dB\n", psnr);
  EXPECT_GE(psnr, kMinScreenshotPsnr);
}

// Every request the page makes shows in the browser's network log with the page as its
// initiator; the browser's own have none. A page that asks for one is caught.
TEST_F(WebBrowserTest, ThePageMakesNoNetworkRequest) {
  const auto pageRequests = [&](const std::string& page) {
    const std::string log = *dir_ / "net.json";
    Browse("file://" + page + "#ui=0", "--dump-dom",
           "--log-net-log=" + Quoted(log) + " --host-resolver-rules='MAP * ~NOTFOUND'", "/dev/null",
           *dir_ / "browser.log");
    const std::string text = test::ReadFileText(log);
    EXPECT_NE(text.find("\"events\""), std::string::npos) << "no network log";
    std::vector<std::string> initiators;
    const std::string key = "\"initiator\":\"";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      const std::size_t begin = at + key.size();
      const std::string initiator = text.substr(begin, text.find('"', begin) - begin);
      if (initiator != "not an origin") initiators.push_back(initiator);
    }
    return initiators;
  };
  EXPECT_EQ(pageRequests(Demo("tour.html")), std::vector<std::string>{});
  const std::string asking = *dir_ / "asking.html";
  test::WriteFile(asking, "<!DOCTYPE html><img src=\"http://panomix.invalid/tile.png\">");
  EXPECT_FALSE(pageRequests(asking).empty()) << "the check would miss a request";
}

std::size_t FilesIn(const std::string& folder) {
  std::size_t count = 0;
  if (!std::filesystem::is_directory(folder)) return 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    count += entry.is_regular_file();
  return count;
}

// The mean colour of a picture's pixels in [x0, x1) x [y0, y1).
std::array<double, 3> Mean(const Picture& p, int x0, int y0, int x1, int y1) {
  std::array<double, 3> sum = {0, 0, 0};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      for (int c = 0; c < 3; ++c)
        sum[c] += p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3 + c];
    }
  }
  for (double& c : sum)
    c /= static_cast<double>(x1 - x0) * (y1 - y0);
  return sum;
}

// Each face has one tile of 256 pixels, then levels that double until the stored tiles: the
// demo's face 5 of cube 1 is stored at 256 (1016 pixels across), its face 6 at 64. The tile
// of the coarsest level averages the stored tiles: each quarter of it the colour of the
// four stored tiles there.
TEST_F(WebBrowserTest, TheTileFolderHasAPyramidPerFaceCoarseFirst) {
  const std::string tiles = Demo("tiles/cube1");
  EXPECT_EQ(FilesIn(tiles + "/face5/0"), 1u);
  EXPECT_EQ(FilesIn(tiles + "/face5/1"), 4u);
  EXPECT_EQ(FilesIn(tiles + "/face5/2"), 16u);
  EXPECT_EQ(FilesIn(tiles + "/face5/3"), 0u);
  EXPECT_EQ(FilesIn(tiles + "/face6/0"), 1u);
  EXPECT_EQ(FilesIn(tiles + "/face6/1"), 16u);
  const std::string extract = *dir_ / "extract";
  ASSERT_EQ(RunShell(Quoted(PANOMIX_PROGRAM) + " extract " + Quoted(Demo("demo.cub")) + " -o " +
                     Quoted(extract) + " >/dev/null"),
            0);
  std::string coarse = tiles + "/face5/0/0-0.jpg";
  if (!test::FileExists(coarse)) coarse = tiles + "/face5/0/0-0.png";
  const Picture level = LoadPicture(coarse);
  ASSERT_EQ(level.width, 258);
  const Picture face = LoadPicture(extract + "/cube1_face5.png");
  ASSERT_GT(face.width, 0) << "no extracted face";
  const int half = face.width / 2;
  for (int q = 0; q < 4; ++q) {
    const int qx = q % 2, qy = q / 2;
    const std::array<double, 3> fine =
        Mean(face, qx * half, qy * half, (qx + 1) * half, (qy + 1) * half);
    const std::array<double, 3> averaged =
        Mean(level, 1 + qx * 128, 1 + qy * 128, 1 + (qx + 1) * 128, 1 + (qy + 1) * 128);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(averaged[c], fine[c], 3) << "quarter " << q << " channel " << c;
  }
}

// The folder served over HTTP, as a web server would: the page fetches its description and
// the tiles the view needs, and shows what render shows.
TEST_F(WebBrowserTest, TheTileFolderShowsTheViewOverHttp) {
  const std::string portFile = *dir_ / "port.txt";
  // Port 0: the system picks a free one, which the server prints.
  const std::string server = "cd " + Quoted(Demo("tiles")) +
                             " && exec python3 -u -m http.server 0 --bind 127.0.0.1 >" +
                             Quoted(portFile) + " 2>" + Quoted(*dir_ / "http.log");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", server.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string port;
  for (int i = 0; i < 100 && port.empty(); ++i) {
    ::usleep(100000);
    const std::string text = test::ReadFileText(portFile);
    const std::size_t at = text.find(" port ");
    if (at != std::string::npos) port = text.substr(at + 6, text.find(' ', at + 6) - at - 6);
  }
  for (const View& v : {kViews[0], kViews[2]}) {
    if (port.empty()) break;
    const Picture shot = Screenshot("//127.0.0.1:" + port + "/index.html", Fragment(v));
    const double psnr = Psnr(shot, Render(v));
    std::printf("%s over HTTP: %.2f dB\n", v.what, psnr);
    EXPECT_GE(psnr, kMinScreenshotPsnr) << v.what;
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ASSERT_FALSE(port.empty()) << "the web server did not start: "
                             << test::ReadFileText(*dir_ / "http.log");
  const std::string requests = test::ReadFileText(*dir_ / "http.log");
  EXPECT_NE(requests.find("GET /tour.json"), std::string::npos) << requests;
  EXPECT_NE(requests.find("GET /cube1/face1/0/0-0."), std::string::npos) << requests;
}

}  // namespace
}  // namespace panomix
