#pragma once

// Every header of the audio engine includes this. The engine's headers are for the audio
// library and what links it: the rest of the program reaches playback through Deck alone.
#ifndef VELODECK_AUDIO_LIBRARY
#error "platform/audio belongs to the audio library: only a target that links audio includes it"
#endif
