#pragma once

// Our offline CLAP host as one include: a .clap file, one plug-in instance in it, and the WAV writer.
#include "tools/krevo-host/GuiShot.h"
#include "tools/krevo-host/HostTypes.h"
#include "tools/krevo-host/PluginInstance.h"
#include "tools/krevo-host/PluginLibrary.h"
#include "tools/krevo-host/WavWriter.h"
