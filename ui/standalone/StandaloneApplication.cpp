// The standalone application: the framework's own (juce_StandaloneFilterApp.cpp
// in JUCE 7.0.5, without what this build never sets: preferred channel
// configurations, kiosk mode, mobile platforms), except that its settings file
// is looked at before it is read. The framework's reads whatever its path
// names, and a FIFO there kept the program from ever opening its window.
#include "SettingsFileCheck.h"

// The wrapper's header needs juce_audio_utils first.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class StandaloneApplication : public juce::JUCEApplication
{
public:
    StandaloneApplication()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        appProperties.setStorageParameters (options);

        using Service::platform::SettingsFileCheck;
        settingsFileUsable = Service::platform::setAsideUnlessRegularFile (options.getDefaultFile())
                             != SettingsFileCheck::leftInPlace;
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Settings that cannot be kept in their file live in memory for this run.
        juce::PropertySet* settings = settingsFileUsable ? appProperties.getUserSettings() : new juce::PropertySet();
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, settings,
                                                                     ! settingsFileUsable);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    bool settingsFileUsable = true;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

// The framework's standalone entry point (juce_audio_plugin_client_Standalone.cpp)
// creates the application through this function.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApplication(); }
