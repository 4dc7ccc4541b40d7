// The members of the resource manager, the virtual file system, the compressed-body reader and the
// engine's asset classes that scripts see.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Lists script classes with their members and kinds for resources, files, streams and assets, and
// has the one test below pass the list to ExpectExposed. The kind is part of the expectation:
// Rect.x is a field while Rect.xMin is a property, and New is a constructor on Rect but a static
// method on Texture2D. Some members appear under both a base and a derived class, such as
// IsAllDone on LoadOperation and LoadAssetOperation, so that access through the derived class is
// covered too. Values and behaviour are not examined here.
const Exposed kRows[] = {
    // resources: the manager
    {"ResourceManager", "Initialize", kStatic}, {"ResourceManager", "Deinitialize", kStatic},
    {"ResourceManager", "PackagePath", kStaticProp}, {"ResourceManager", "Mount", kStatic},
    {"ResourceManager", "Unmount", kStatic}, {"ResourceManager", "LoadAssetBundleManifest", kStatic},
    {"ResourceManager", "LoadAsset", kStatic}, {"ResourceManager", "LoadAssetAsync", kStatic},
    {"ResourceManager", "LoadLevelAsync", kStatic}, {"ResourceManager", "UnloadSyncLoadedBundle", kStatic},
    {"ResourceManager", "UnloadAsyncLoadedBundle", kStatic}, {"ResourceManager", "Preserve", kStatic},
    {"ResourceManager", "GC", kStatic}, {"ResourceManager", "Clear", kStatic},
    {"ResourceManager", "Globalization", kStatic}, {"ResourceManager", "logMode", kStaticProp},
    {"ResourceManager", "CheckNameCallback", kStaticProp}, {"ResourceManager", "m_FileName", kStaticProp},
    {"LogMode", "All", kEnum}, {"LogMode", "JustErrors", kEnum},
    {"LogType", "Info", kEnum}, {"LogType", "Warning", kEnum}, {"LogType", "Error", kEnum},
    {"LoadedAssetBundle", "m_AssetBundle", kProp},
    // resources: load operations
    {"LoadState", "WaitAssetBundle", kEnum}, {"LoadState", "WaitMainAsset", kEnum},
    {"LoadState", "WaitPriority1Asset", kEnum}, {"LoadState", "WaitPriority2Asset", kEnum},
    {"LoadState", "WaitPriority3Asset", kEnum}, {"LoadState", "AllDone", kEnum},
    {"LoadOperation", "SetCallback", kMethod}, {"LoadOperation", "FireCallback", kMethod},
    {"LoadOperation", "BundleName", kProp}, {"LoadOperation", "IsMainAssetDone", kMethod},
    {"LoadOperation", "IsAllDone", kMethod}, {"LoadOperation", "Unload", kMethod},
    {"LoadOperation", "Preserve", kMethod}, {"LoadOperation", "MoveNext", kMethod},
    {"LoadOperation", "Current", kProp}, {"LoadOperation", "Reset", kMethod}, {"LoadOperation", "Wait", kMethod},
    {"LoadAssetOperation", "SetLoadPriorityAssets", kMethod}, {"LoadAssetOperation", "GetAsset", kMethod},
    {"LoadAssetOperation", "IsAllDone", kMethod},  // inherited
    {"LoadLevelOperation", "New", kCtor}, {"LoadLevelOperation", "progress", kProp},
    {"LoadLevelOperation", "Unload", kMethod},
    // resources: priority assets
    {"PriorityAssetBase", "asset", kField}, {"PriorityAssetBase", "BeforeLoad", kStatic},
    {"PriorityAssetBase", "RestoreAsset", kMethod}, {"PriorityAssetBase", "TrackAsset", kMethod},
    {"Priority1Asset", "asset", kField}, {"Priority2Asset", "RestoreAsset", kMethod},
    {"Priority3Asset", "TrackAsset", kMethod},
    {"LoadPriority", "Priority1", kEnum}, {"LoadPriority", "Priority2", kEnum}, {"LoadPriority", "Priority3", kEnum},
    {"LoadPriorityHelper", "component", kField}, {"LoadPriorityHelper", "priority", kField},
    {"LoadPriorityHelper", "componentId", kField},

    // vfs
    {"PhysFSFileState", "DirectAccess", kEnum}, {"PhysFSFileState", "NotExists", kEnum},
    {"PhysFSFileState", "Compressed", kEnum},
    {"PhysFSFileMode", "Read", kEnum}, {"PhysFSFileMode", "Write", kEnum}, {"PhysFSFileMode", "Append", kEnum},
    {"PhysFS", "PHYSFS_DLLNAME", kStaticProp}, {"PhysFS", "Initialize", kStatic},
    {"PhysFS", "Deinitialize", kStatic}, {"PhysFS", "AddToSearchPath", kStatic},
    {"PhysFS", "RemoveFromSearchPath", kStatic}, {"PhysFS", "GetSearchPath", kStatic},
    {"PhysFS", "GetDirectFile", kStatic}, {"PhysFS", "Exists", kStatic}, {"PhysFS", "GetRealDir", kStatic},
    {"PhysFS", "EnumerateFiles", kStatic}, {"PhysFS", "IsDirectory", kStatic},
    {"PhysFS", "ZIP_get_file_offset_length", kStatic},
    {"SeekOrigin", "Begin", kEnum}, {"SeekOrigin", "Current", kEnum}, {"SeekOrigin", "End", kEnum},
    {"Stream", "CanRead", kProp}, {"Stream", "CanSeek", kProp}, {"Stream", "CanWrite", kProp},
    {"Stream", "Length", kProp}, {"Stream", "Position", kProp}, {"Stream", "Close", kMethod},
    {"Stream", "Dispose", kMethod}, {"Stream", "Flush", kMethod}, {"Stream", "Seek", kMethod},
    {"Stream", "SetLength", kMethod}, {"Stream", "Read", kMethod}, {"Stream", "Write", kMethod},
    {"Stream", "ReadByte", kMethod}, {"Stream", "WriteByte", kMethod},
    {"PhysFSFileStream", "New", kCtor}, {"PhysFSFileStream", "Read", kMethod},
    {"PhysFSFileStream", "Length", kProp},

    // net
    {"PbComPress", "ReadRecBuf", kStatic},
    {"MemoryStream", "New", kCtor}, {"MemoryStream", "Length", kProp}, {"MemoryStream", "Capacity", kProp},
    {"MemoryStream", "Position", kProp}, {"MemoryStream", "SetLength", kMethod}, {"MemoryStream", "Seek", kMethod},
    {"MemoryStream", "Read", kMethod}, {"MemoryStream", "ReadByte", kMethod}, {"MemoryStream", "Write", kMethod},
    {"MemoryStream", "WriteByte", kMethod}, {"MemoryStream", "ToArray", kMethod},

    // engine assets
    {"TextAsset", "text", kProp}, {"TextAsset", "bytes", kProp}, {"TextAsset", "name", kProp},
    {"DataAsset", "json", kProp},
    {"Rect", "New", kCtor}, {"Rect", "x", kField}, {"Rect", "y", kField}, {"Rect", "width", kField},
    {"Rect", "height", kField}, {"Rect", "xMin", kProp}, {"Rect", "xMax", kProp}, {"Rect", "yMin", kProp},
    {"Rect", "yMax", kProp}, {"Rect", "center", kProp}, {"Rect", "size", kProp}, {"Rect", "Contains", kMethod},
    {"Rect", "MinMaxRect", kStatic},
    {"Texture2D", "New", kStatic}, {"Texture2D", "width", kProp}, {"Texture2D", "height", kProp},
    {"Texture2D", "GetPixel", kMethod}, {"Texture2D", "SetPixel", kMethod}, {"Texture2D", "Apply", kMethod},
    {"Sprite", "Create", kStatic}, {"Sprite", "texture", kProp}, {"Sprite", "rect", kProp},
    {"Sprite", "pivot", kProp}, {"Sprite", "pixelsPerUnit", kProp},
    {"AsyncOperation", "isDone", kProp}, {"AsyncOperation", "progress", kProp},
    {"AsyncOperation", "priority", kProp},
    {"AssetBundleCreateRequest", "assetBundle", kProp}, {"AssetBundleCreateRequest", "isDone", kProp},
    {"AssetBundleRequest", "asset", kProp}, {"AssetBundleRequest", "allAssets", kProp},
    {"AssetBundle", "LoadFromFile", kStatic}, {"AssetBundle", "LoadFromMemory", kStatic},
    {"AssetBundle", "LoadFromFileAsync", kStatic}, {"AssetBundle", "LoadFromMemoryAsync", kStatic},
    {"AssetBundle", "GetAllLoadedAssetBundles", kStatic}, {"AssetBundle", "UnloadAllAssetBundles", kStatic},
    {"AssetBundle", "LoadAsset", kMethod}, {"AssetBundle", "LoadAllAssets", kMethod},
    {"AssetBundle", "LoadAssetAsync", kMethod}, {"AssetBundle", "LoadAllAssetsAsync", kMethod},
    {"AssetBundle", "Contains", kMethod}, {"AssetBundle", "GetAllAssetNames", kMethod},
    {"AssetBundle", "GetAllScenePaths", kMethod}, {"AssetBundle", "isStreamedSceneAssetBundle", kProp},
    {"AssetBundle", "Unload", kMethod}, {"AssetBundle", "IsNull", kMethod},
};

// Several rows may share a source line, but each braced triple is an entry of its own, and the
// array's size follows from them. A member added to a binding stays unchecked until it has a row,
// while a removed or renamed member needs its row changed along with it. The blank lines and group
// comments in the table serve the reader only.
TEST(ResourcesCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
