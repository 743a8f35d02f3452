// Names of any bytes (all but '/' and zero) used as a preset file, a cabinet
// folder and a cabinet file: what the program takes in comes back from a host
// state and a preset, in a new instance, with the same values and the same
// file; a name it does not take in is not listed and cannot be picked, with
// nothing changed or lost.
#include "DiskNames.h"
#include "PluginEditor.h"
#include "PresetFileWriter.h"
#include "PresetManager.h"
#include "engine/PresetTestEnvironment.h"
#include "support/MessagePump.h"
#include "support/TestProcessor.h"
#include "support/TestWavFiles.h"
#include "support/Watchdog.h"

#include <userfiles/RegularFile.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using tavrel::test::parameterValue;
using tavrel::test::pumpMessages;
using tavrel::test::setParameter;

namespace
{
/** Strict UTF-8, written here from the standard: no overlong forms, no
    surrogates, nothing beyond U+10FFFF. */
bool isStrictUtf8 (const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = (unsigned char) bytes[i];
        const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || i + (size_t) length > bytes.size())
            return false;
        juce::uint32 code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (int k = 1; k < length; ++k)
        {
            const auto next = (unsigned char) bytes[i + (size_t) k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        const juce::uint32 smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += (size_t) length;
    }
    return true;
}

/** A string holding exactly these bytes, whatever they are, as a name read
    from the disk would. */
juce::String holding (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.c_str()), juce::CharPointer_UTF8 (bytes.c_str() + bytes.size()));
}

std::string bytesOf (const juce::String& text) { return text.toRawUTF8(); }

/** Random names: raw bytes, control characters, ASCII, and characters in
    the framework's own 1- to 4-byte forms, surrogates and code points past
    U+10FFFF included. */
std::string randomName (std::mt19937& random)
{
    std::string name;
    const auto parts = std::uniform_int_distribution<int> (1, 8) (random);
    for (int part = 0; part < parts; ++part)
    {
        switch (std::uniform_int_distribution<int> (0, 5) (random))
        {
            case 0: name += (char) std::uniform_int_distribution<int> (0x80, 0xFF) (random); break;
            case 1: name += (char) std::uniform_int_distribution<int> (1, 0x1F) (random); break;
            case 2: name += (char) std::uniform_int_distribution<int> (0x20, 0x7F) (random); break;
            default:
            {
                const juce::uint32 tops[] = { 0x7FF, 0xFFFF, 0x10FFFF, 0x3FFFFF };
                const auto top = tops[std::uniform_int_distribution<int> (0, 3) (random)];
                char encoded[8] {};
                juce::CharPointer_UTF8 writer (encoded);
                writer.write ((juce::juce_wchar) std::uniform_int_distribution<juce::uint32> (0x80, top) (random));
                name += encoded;
                break;
            }
        }
    }

    for (auto& c : name)
        if (c == '/')
            c = '\xAF';
    return name == "." || name == ".." ? name + "x" : name;
}

struct Name
{
    std::string what, bytes;
};

/** Rows that must always be there: a surrogate and a code point past
    U+10FFFF as the framework holds them, and one name of each other kind. */
const Name fixedNames[] = {
    { "CESU-8 surrogate", "cab \xED\xA0\x80 4x12" },
    { "beyond U+10FFFF", "\xF4\x90\x80\x80" },
    { "an emoji as CESU-8", "\xED\xA0\xBD\xED\xB8\x80" },
    { "plain UTF-8", "D\xC3\xBC" "nn \xE4\xB8\xAD \xF0\x9F\x98\x80" },
    { "control characters and quotes", "a\x01\t\"&'<\\>" },
    { "Windows-1252 text", "Caf\xE9" },
    { "lone continuation byte", "a\x80" "bcdefghijklmnopqrstu" },
    { "overlong zero", "\xC0\x80xyz" },
    { "overlong slash", "x\xC0\xAFy" },
    { "cut-short form", "\xE2\x82" },
    { "0xFE lead", "\xFE\xBF" },
};

/** Files and folders named by raw bytes, which the framework's own listing
    must never see (it can write past a string's buffer for some of them). */
struct RawFolder
{
    std::string path;

    std::string child (const std::string& name) const { return path + "/" + name; }

    static void write (const std::string& path, const void* data, size_t size)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (static_cast<const char*> (data), (std::streamsize) size);
    }

    /** Removes everything inside, through the same raw names. */
    void empty() const
    {
        if (DIR* directory = ::opendir (path.c_str()))
        {
            while (const auto* entry = ::readdir (directory))
            {
                const std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                const auto inside = child (name);
                struct stat info {};
                if (::lstat (inside.c_str(), &info) == 0 && S_ISDIR (info.st_mode))
                {
                    RawFolder { inside }.empty();
                    ::rmdir (inside.c_str());
                }
                else
                {
                    ::unlink (inside.c_str());
                }
            }
            ::closedir (directory);
        }
    }

    int count() const
    {
        int entries = 0;
        if (DIR* directory = ::opendir (path.c_str()))
        {
            while (const auto* entry = ::readdir (directory))
                entries += std::string (entry->d_name) != "." && std::string (entry->d_name) != ".." ? 1 : 0;
            ::closedir (directory);
        }
        return entries;
    }
};

juce::uint64 identityOf (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 ? (juce::uint64) info.st_ino : 0;
}

class LogLines : public juce::Logger
{
public:
    LogLines() { juce::Logger::setCurrentLogger (this); }
    ~LogLines() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

/** One processor with an editor, where names are listed and chosen, and a
    second one, where what the first saved is restored. */
struct NamesOfAnyBytes : ::testing::Test
{
    NamesOfAnyBytes()
    {
        cabinets.path = bytesOf (folders.root.getChildFile ("cabinets").getFullPathName());
        presets.path = bytesOf (folders.presets().getFullPathName());
        ::mkdir (cabinets.path.c_str(), 0755);
        editor = std::make_unique<EqAudioProcessorEditor> (*chooser, chooser->apvts);
        pumpMessages();
    }

    ~NamesOfAnyBytes() override
    {
        editor.reset();
        pumpMessages();
        cabinets.empty();
        presets.empty();
    }

    void writeWav (const std::string& path)
    {
        const auto made = folders.temporary.getChildFile ("impulse.wav");
        ASSERT_TRUE (tavrel::test::writeImpulseWav (made, 48000.0, 16));
        juce::MemoryBlock data;
        made.loadFileAsData (data);
        RawFolder::write (path, data.getData(), data.getSize());
    }

    static juce::MemoryBlock stateOf (EqAudioProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    static void restore (EqAudioProcessor& processor, const juce::MemoryBlock& blob)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        pumpMessages();
    }

    /** Picks the file at the raw path as the chooser would hand it over. */
    void pick (const std::string& path)
    {
        editor->centralComponents.handleIRFileChosen (juce::File (holding (path)));
        pumpMessages();
    }

    static std::string customPath (EqAudioProcessor& processor)
    {
        return bytesOf (processor.apvts.state.getProperty ("customIR").toString());
    }

    /** The path of the custom entry the processor's box shows, or "". */
    static std::string selectedCustomPath (EqAudioProcessor& processor)
    {
        const auto id = processor.customIRBox.getSelectedId();
        return id >= 1 && id <= processor.customIRPaths.size() ? bytesOf (processor.customIRPaths[id - 1]) : std::string();
    }

    /** Each returns whether the program took the name in. */
    bool checkPresetFile (const Name& name, float gain);
    bool checkCabinet (const Name& name, const std::string& folder, const std::string& fileName, float gain);

    tavrel::test::ScopedPresetFolders folders;
    RawFolder cabinets, presets;
    std::unique_ptr<EqAudioProcessor> chooser = tavrel::test::makeProcessor();
    std::unique_ptr<EqAudioProcessor> restorer = tavrel::test::makeProcessor();
    std::unique_ptr<EqAudioProcessorEditor> editor;
};

bool NamesOfAnyBytes::checkPresetFile (const Name& name, float gain)
{
    SCOPED_TRACE ("preset file: " + name.what);
    const auto file = presets.child (name.bytes + ".preset");

    setParameter (chooser->apvts, "output gain", gain);
    const auto content = Service::PresetFileWriter::toBytes (*chooser->apvts.copyState().createXml());
    RawFolder::write (file, content.getData(), content.getSize());
    setParameter (chooser->apvts, "output gain", 0.0f);

    const auto listed = chooser->presetManager->getAllPresets();
    const bool takenIn = listed.size() == Service::numFactoryPresets + 1;
    EXPECT_TRUE (takenIn || ! isStrictUtf8 (name.bytes)) << "every UTF-8 name is taken in";

    if (! takenIn)
    {
        // Not listed, so never loaded, replaced or deleted: the file stays.
        EXPECT_EQ (listed.size(), Service::numFactoryPresets);
        EXPECT_EQ (userfiles::readWholeFile (file, 1 << 20).value_or (std::vector<char>()).size(), content.getSize());
        ::unlink (file.c_str());
        return false;
    }

    const auto entry = listed[Service::numFactoryPresets];
    EXPECT_EQ (bytesOf (entry), name.bytes) << "listed under its own bytes";

    // A name holding a backslash is refused by every preset operation.
    const bool loadable = name.bytes.find ('\\') == std::string::npos;
    EXPECT_EQ (chooser->presetManager->loadPreset (entry), loadable);
    if (! loadable)
    {
        ::unlink (file.c_str());
        return true;
    }

    EXPECT_NEAR (parameterValue (chooser->apvts, "output gain"), gain, 1e-4f);
    EXPECT_EQ (bytesOf (chooser->presetManager->getCurrentPreset()), name.bytes);

    // A new instance restores the host state with the same name and values...
    restore (*restorer, stateOf (*chooser));
    EXPECT_NEAR (parameterValue (restorer->apvts, "output gain"), gain, 1e-4f);
    const auto current = restorer->presetManager->getCurrentPreset();
    EXPECT_EQ (bytesOf (current), name.bytes);

    // ...and saves under it into the same file, which loads again.
    setParameter (restorer->apvts, "output gain", -gain);
    EXPECT_TRUE (restorer->presetManager->savePreset (current).wasOk());
    EXPECT_EQ (presets.count(), Service::numFactoryPresets + 1) << "no second file";
    EXPECT_TRUE (chooser->presetManager->loadPreset (entry));
    EXPECT_NEAR (parameterValue (chooser->apvts, "output gain"), -gain, 1e-4f);
    ::unlink (file.c_str());
    return true;
}

bool NamesOfAnyBytes::checkCabinet (const Name& name, const std::string& folder, const std::string& fileName, float gain)
{
    const bool folderRole = folder != cabinets.path;
    SCOPED_TRACE (juce::String (folderRole ? "cabinet folder: " : "cabinet file: ") + name.what);
    const RawFolder raw { folder };
    ::mkdir (folder.c_str(), 0755);
    writeWav (raw.child ("amp.wav"));
    const auto chosen = raw.child (fileName);
    writeWav (chosen);
    setParameter (chooser->apvts, "output gain", gain);

    // Listed through another file of the folder, then chosen itself.
    const auto& paths = chooser->customIRPaths;
    const auto isListed = [&] { return std::any_of (paths.begin(), paths.end(), [&] (const juce::String& p) { return bytesOf (p) == chosen; }); };
    const LogLines log;
    pick (raw.child ("amp.wav"));
    const bool listed = isListed();
    const auto customBefore = customPath (*chooser);
    const auto itemsBefore = chooser->customIRBox.getNumItems();
    pick (chosen);

    const bool takenIn = customPath (*chooser) == chosen;
    EXPECT_EQ (listed, takenIn) << "listed exactly when it can be chosen";
    EXPECT_TRUE (takenIn || ! isStrictUtf8 (name.bytes)) << "every UTF-8 name is taken in";

    // The framework's file object rewrites some paths that are not UTF-8 (an
    // overlong "/" next to another), so no chooser could hand them over.
    const bool handedOverAsIs = bytesOf (juce::File (holding (chosen)).getFullPathName()) == chosen;

    if (! takenIn && handedOverAsIs)
    {
        // One log line for the listing that passed it over (or the pick of
        // the other file in its folder) and one for the refused pick, which
        // changes nothing.
        EXPECT_EQ (log.lines.size(), 2) << log.lines.joinIntoString ("\n");
        EXPECT_EQ (customPath (*chooser), customBefore);
        EXPECT_EQ (chooser->customIRBox.getNumItems(), itemsBefore);
        if (! folderRole)
        {
            EXPECT_EQ (itemsBefore, 2) << "amp and Off";
        }
    }
    else if (takenIn)
    {
        EXPECT_EQ (log.lines.size(), 0) << log.lines.joinIntoString ("\n");
        EXPECT_EQ (selectedCustomPath (*chooser), chosen);

        // A new instance restores the host state, lists the folder and
        // selects the same file.
        restore (*restorer, stateOf (*chooser));
        EXPECT_NEAR (parameterValue (restorer->apvts, "output gain"), gain, 1e-4f);
        EXPECT_EQ (customPath (*restorer), chosen);
        EXPECT_EQ (selectedCustomPath (*restorer), chosen);
        EXPECT_EQ (identityOf (customPath (*restorer)), identityOf (chosen));

        // The same through a preset saved by one and loaded by the other.
        EXPECT_TRUE (chooser->presetManager->savePreset ("names").wasOk());
        restorer->apvts.state.setProperty ("customIR", "", nullptr);
        setParameter (restorer->apvts, "output gain", 0.0f);
        EXPECT_TRUE (restorer->presetManager->loadPreset ("names"));
        EXPECT_NEAR (parameterValue (restorer->apvts, "output gain"), gain, 1e-4f);
        EXPECT_EQ (customPath (*restorer), chosen);
        restorer->applyIRSelection();
        pumpMessages();
        EXPECT_EQ (selectedCustomPath (*restorer), chosen);
        ::unlink (presets.child ("names.preset").c_str());
    }

    raw.empty();
    if (folderRole)
        ::rmdir (folder.c_str());
    return takenIn;
}
} // namespace

TEST_F (NamesOfAnyBytes, whatTheProgramTakesInComesBackFromHostStatesAndPresetsAndTheRestIsPassedOverInADefinedWay)
{
    const tavrel::test::Watchdog watchdog ("names of any bytes", 300s);

    std::vector<Name> names (std::begin (fixedNames), std::end (fixedNames));
    std::mt19937 random (20261214);
    for (int i = 0; i < 300; ++i)
        names.push_back ({ "random name " + std::to_string (i), randomName (random) });

    // Both outcomes must occur often in every role, or the property says little.
    int takenIn[3] {}, passedOver[3] {};
    for (size_t i = 0; i < names.size() && ! ::testing::Test::HasFailure(); ++i)
    {
        const auto& name = names[i];
        const auto gain = (float) (1 + (int) (i % 190)) / 10.0f;
        const bool outcomes[] = { checkPresetFile (name, gain),
                                  checkCabinet (name, cabinets.path + "/" + name.bytes, "cab.wav", gain),
                                  checkCabinet (name, cabinets.path, name.bytes + ".wav", gain) };
        for (size_t role = 0; role < 3; ++role)
            (outcomes[role] ? takenIn : passedOver)[role]++;
    }

    for (size_t role = 0; role < 3; ++role)
    {
        EXPECT_GT (takenIn[role], 50) << role;
        EXPECT_GT (passedOver[role], 50) << role;
    }
}

TEST (NamesOfAnyBytesRows, surrogatesAndFormsPastUnicodeAreTakenInAndFormsTheFrameworkWouldChangeAreNot)
{
    // Whether each fixed row holds faithfully in the framework's strings.
    const bool heldRows[] = { true, true, true, true, true, false, false, false, false, false, false };
    static_assert (std::size (heldRows) == std::size (fixedNames));
    for (size_t i = 0; i < std::size (fixedNames); ++i)
        EXPECT_EQ (Service::DiskNames::holdsFaithfully (fixedNames[i].bytes.data(), fixedNames[i].bytes.size()), heldRows[i])
            << fixedNames[i].what;
}
