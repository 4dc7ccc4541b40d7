// The frame buffer the headless renderer draws (camera clears in depth order) and the captures of
// it: PNG and JPEG files and buffers that decode back to the right size and colours.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MathTestSupport.h"
#include "RenderTestSupport.h"
#include "engine/render/Camera.h"
#include "engine/core/Engine.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/ImageConversion.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Texture2D.h"

// The decoder, with internal linkage so it cannot clash with a copy elsewhere.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;
using engine::Camera;
using engine::CameraClearFlags;
using engine::Color;
using engine::Color32;
using engine::FrameBuffer;
using engine::Rect;

// Decoded RGBA, top row first as in the file.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  Color32 At(int x, int yFromTop) const {
    const std::size_t i = (static_cast<std::size_t>(yFromTop) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

Decoded Decode(const std::vector<std::uint8_t>& bytes) {
  Decoded d;
  int channels = 0;
  stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &d.width,
                                        &d.height, &channels, 4);
  if (data == nullptr) return d;
  d.rgba.assign(data, data + static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height) * 4);
  stbi_image_free(data);
  return d;
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

::testing::AssertionResult Near(const Color32& actual, const Color32& expected, int tolerance) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(int(actual[i]) - int(expected[i])) > tolerance) {
      return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " vs "
                                           << ::testing::PrintToString(expected);
    }
  }
  return ::testing::AssertionSuccess();
}

const Color32 kRed(255, 0, 0, 255);
const Color32 kBlue(0, 0, 255, 255);
const Color32 kBlack(0, 0, 0, 255);

class ScreenCaptureTest : public kxtest::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = fs::temp_directory_path() /
            ("kxrt-capture-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    engine::Screen::SetSize(64, 32);  // small frames keep the files small
  }
  void TearDown() override {
    fs::remove_all(m_dir);
    RenderTest::TearDown();
  }

  static Camera* SolidCamera(const Color& color, float depth, const Rect& rect = {0, 0, 1, 1}) {
    Camera* cam = kxtest::Make<Camera>("cam");
    cam->SetClearFlags(CameraClearFlags::SolidColor);
    cam->SetBackgroundColor(color);
    cam->SetDepth(depth);
    cam->SetRect(rect);
    return cam;
  }

  fs::path m_dir;
};

TEST_F(ScreenCaptureTest, CamerasClearTheirViewportsInDepthOrder) {
  FrameBuffer::DrawFrame();
  EXPECT_EQ(FrameBuffer::GetPixel(10, 10), kBlack);  // no camera: black

  Camera* back = SolidCamera(Color::Red(), 0);
  Camera* right = SolidCamera(Color::Blue(), 1, {0.5f, 0, 0.5f, 1});
  FrameBuffer::DrawFrame();
  EXPECT_EQ(FrameBuffer::GetWidth(), 64);
  EXPECT_EQ(FrameBuffer::GetPixel(31, 5), kRed);
  EXPECT_EQ(FrameBuffer::GetPixel(32, 5), kBlue);  // the right half starts at pixel 32

  // Drawn later, the full-screen camera covers the other.
  back->SetDepth(2);
  FrameBuffer::DrawFrame();
  EXPECT_EQ(FrameBuffer::GetPixel(40, 5), kRed);

  // Clearing only depth, or drawing into a texture, leaves the frame buffer alone.
  back->SetClearFlags(CameraClearFlags::Depth);
  auto* texture = engine::Object::New<engine::RenderTexture>(8, 8);
  right->SetTargetTexture(texture);
  FrameBuffer::DrawFrame();
  EXPECT_EQ(FrameBuffer::GetPixel(40, 5), kBlack);
  EXPECT_EQ(texture->GetPixel32(4, 0), Color32(0, 0, 255, 255));
  EXPECT_EQ(texture->GetPixel32(3, 0), Color32(0, 0, 0, 0));  // its left half is outside the rect

  // Disabled cameras do not draw; the buffer follows the screen size.
  back->SetClearFlags(CameraClearFlags::SolidColor);
  back->SetEnabled(false);
  engine::Screen::SetSize(16, 8);
  FrameBuffer::DrawFrame();
  EXPECT_EQ(FrameBuffer::GetPixels().size(), 16u * 8u);
  EXPECT_EQ(FrameBuffer::GetPixel(3, 3), kBlack);
}

// Image effects that change every pixel in a way that shows their order.
class InvertEffect : public engine::Component, public engine::ImageEffect {
  KX_COMPONENT(InvertEffect)
 public:
  void OnRenderImage(engine::RenderTexture& source, engine::RenderTexture& destination) override {
    engine::Blit(source, destination);
    for (int y = 0; y < destination.GetHeight(); ++y) {
      for (int x = 0; x < destination.GetWidth(); ++x) {
        const Color32 c = destination.GetPixel32(x, y);
        destination.SetPixel32(x, y, Color32(255 - c.r, 255 - c.g, 255 - c.b, c.a));
      }
    }
  }
};

class KeepRedEffect : public engine::Component, public engine::ImageEffect {
  KX_COMPONENT(KeepRedEffect)
 public:
  void OnRenderImage(engine::RenderTexture& source, engine::RenderTexture& destination) override {
    for (int y = 0; y < destination.GetHeight(); ++y) {
      for (int x = 0; x < destination.GetWidth(); ++x) {
        destination.SetPixel32(x, y, Color32(source.GetPixel32(x, y).r, 0, 0, 255));
      }
    }
  }
};

TEST_F(ScreenCaptureTest, ImageEffectsRewriteTheCamerasViewportInComponentOrder) {
  SolidCamera(Color::Blue(), 0);
  Camera* cam = SolidCamera(Color::Red(), 1, {0, 0, 0.5f, 1});
  auto* keep = cam->GetGameObject()->AddComponent<KeepRedEffect>();
  cam->GetGameObject()->AddComponent<InvertEffect>();
  FrameBuffer::DrawFrame();
  EXPECT_EQ(FrameBuffer::GetPixel(0, 0), Color32(0, 255, 255, 255));  // red kept, then inverted
  EXPECT_EQ(FrameBuffer::GetPixel(40, 0), kBlue);                     // outside the viewport

  keep->SetEnabled(false);
  FrameBuffer::DrawFrame();
  EXPECT_EQ(FrameBuffer::GetPixel(31, 31), Color32(0, 255, 255, 255));
  // The other order: inverted red is cyan, whose red is 0.
  engine::Object::DestroyImmediate(keep);
  cam->GetGameObject()->AddComponent<KeepRedEffect>();
  FrameBuffer::DrawFrame();
  EXPECT_EQ(FrameBuffer::GetPixel(0, 0), kBlack);

  // A camera that does not clear still hands what lies beneath to its effects.
  cam->SetClearFlags(CameraClearFlags::Depth);
  engine::Object::DestroyImmediate(cam->GetGameObject()->GetComponent<KeepRedEffect>());
  FrameBuffer::DrawFrame();
  EXPECT_EQ(FrameBuffer::GetPixel(0, 0), Color32(255, 255, 0, 255));  // inverted blue

  // Blit scales by the nearest pixel.
  engine::RenderTexture small(2, 1), big(4, 2);
  small.SetPixel32(1, 0, kRed);
  engine::Blit(small, big);
  EXPECT_EQ(big.GetPixel32(1, 1), Color32(0, 0, 0, 0));
  EXPECT_EQ(big.GetPixel32(2, 1), kRed);
}

TEST_F(ScreenCaptureTest, FramesAreDrawnAtTheEndOfTheFrameWhenAsked) {
  SolidCamera(Color::Blue(), 0);
  const int before = FrameBuffer::GetDrawnFrameCount();
  kxtest::Frame();
  EXPECT_EQ(FrameBuffer::GetDrawnFrameCount(), before);
  FrameBuffer::RequestFrame();
  kxtest::Frame();
  kxtest::Frame();
  EXPECT_EQ(FrameBuffer::GetDrawnFrameCount(), before + 1);
  EXPECT_EQ(FrameBuffer::GetPixel(0, 0), kBlue);
  FrameBuffer::SetDrawEveryFrame(true);
  kxtest::Frame();
  kxtest::Frame();
  FrameBuffer::SetDrawEveryFrame(false);
  kxtest::Frame();
  EXPECT_EQ(FrameBuffer::GetDrawnFrameCount(), before + 3);
}

TEST_F(ScreenCaptureTest, PngScreenshotDecodesToTheScreenWithTheTopRowFirst) {
  SolidCamera(Color::Red(), 0);
  SolidCamera(Color::Blue(), 1, {0, 0, 1, 0.25f});  // the bottom quarter
  const fs::path path = m_dir / "shot.png";
  engine::ScreenCapture::CaptureScreenshot(path.string());
  const Decoded image = Decode(ReadFile(path));
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 32);
  EXPECT_EQ(image.At(0, 0), kRed);
  EXPECT_EQ(image.At(63, 23), kRed);
  EXPECT_EQ(image.At(63, 24), kBlue);
  EXPECT_EQ(image.At(0, 31), kBlue);
  EXPECT_EQ(engine::ScreenCapture::GetCaptureCount() > 0, true);

  // Scaled up by a whole factor.
  engine::ScreenCapture::CaptureScreenshot((m_dir / "big.png").string(), 2);
  const Decoded big = Decode(ReadFile(m_dir / "big.png"));
  EXPECT_EQ(big.width, 128);
  EXPECT_EQ(big.height, 64);
  EXPECT_EQ(big.At(0, 47), kRed);
  EXPECT_EQ(big.At(0, 48), kBlue);
}

TEST_F(ScreenCaptureTest, JpegScreenshotDecodesToNearlyTheSameColours) {
  SolidCamera(Color(0.2f, 0.6f, 0.4f, 1), 0);
  SolidCamera(Color::Blue(), 1, {0.5f, 0, 0.5f, 1});
  for (const char* name : {"shot.jpg", "SHOT.JPEG"}) {
    const fs::path path = m_dir / name;
    engine::ScreenCapture::CaptureScreenshot(path.string());
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0xFF);  // a JPEG start-of-image marker
    EXPECT_EQ(bytes[1], 0xD8);
    const Decoded image = Decode(bytes);
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 32);
    // Away from the edge, where the blocks smear the colours.
    EXPECT_TRUE(Near(image.At(8, 16), Color32(51, 153, 102, 255), 6));
    EXPECT_TRUE(Near(image.At(56, 16), kBlue, 6));
  }
}

TEST_F(ScreenCaptureTest, EncodersAndTheirErrors) {
  // A texture keeps its alpha through PNG; row 0 is the bottom row of the file.
  engine::Texture2D texture(3, 2);
  texture.SetPixel32(0, 0, Color32(10, 20, 30, 40));
  texture.SetPixel32(2, 1, Color32(200, 100, 50, 128));
  const Decoded png = Decode(engine::EncodeToPNG(texture));
  ASSERT_EQ(png.width, 3);
  ASSERT_EQ(png.height, 2);
  EXPECT_EQ(png.At(0, 1), Color32(10, 20, 30, 40));
  EXPECT_EQ(png.At(2, 0), Color32(200, 100, 50, 128));
  EXPECT_EQ(png.At(1, 0), Color32(0, 0, 0, 0));
  const Decoded jpg = Decode(engine::EncodeToJPG(texture, 100));
  EXPECT_EQ(jpg.width, 3);

  // The frame buffer itself, without drawing a new frame.
  SolidCamera(Color::Red(), 0);
  FrameBuffer::DrawFrame();
  const Decoded frame = Decode(engine::ScreenCapture::EncodeToPNG());
  EXPECT_EQ(frame.width, 64);
  EXPECT_EQ(frame.At(5, 5), kRed);
  engine::Texture2D* copy = engine::ScreenCapture::CaptureScreenshotAsTexture();
  EXPECT_EQ(copy->GetWidth(), 64);
  EXPECT_EQ(copy->GetPixel32(63, 31), kRed);

  const std::vector<Color32> pixels(5);
  EXPECT_THROW(engine::ImageConversion::EncodeToPNG(pixels, 2, 2), engine::ArgumentException);
  EXPECT_THROW(engine::ImageConversion::EncodeToJPG(pixels, 0, 5), engine::ArgumentException);
  EXPECT_THROW(engine::ScreenCapture::CaptureScreenshot((m_dir / "missing" / "shot.jpg").string()),
               engine::IOException);
  EXPECT_THROW(engine::ScreenCapture::CaptureScreenshot(m_dir.string()), engine::IOException);
}

}  // namespace
