# The audio engine behind the real decks: decoders, resampler, feeders, mixer and sound output.
find_package(Threads REQUIRED)

target_sources(platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AudioEngine.h ${CMAKE_CURRENT_LIST_DIR}/AudioEngine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AudioFileOpener.h ${CMAKE_CURRENT_LIST_DIR}/AudioFileOpener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BackgroundWork.h ${CMAKE_CURRENT_LIST_DIR}/BackgroundWork.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeckChannel.h ${CMAKE_CURRENT_LIST_DIR}/DeckChannel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeckPanel.h ${CMAKE_CURRENT_LIST_DIR}/DeckPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Decoder.h
    ${CMAKE_CURRENT_LIST_DIR}/EngineCore.h
    ${CMAKE_CURRENT_LIST_DIR}/Feeder.h ${CMAKE_CURRENT_LIST_DIR}/Feeder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrameMath.h
    ${CMAKE_CURRENT_LIST_DIR}/GainRamp.h
    ${CMAKE_CURRENT_LIST_DIR}/ListenerClock.h
    ${CMAKE_CURRENT_LIST_DIR}/M3uMedia.h ${CMAKE_CURRENT_LIST_DIR}/M3uMedia.cpp
    ${CMAKE_CURRENT_LIST_DIR}/M3uParser.h ${CMAKE_CURRENT_LIST_DIR}/M3uParser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MediaLength.h
    ${CMAKE_CURRENT_LIST_DIR}/MediaOpener.h ${CMAKE_CURRENT_LIST_DIR}/MediaOpener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Mixer.h ${CMAKE_CURRENT_LIST_DIR}/Mixer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MixHistory.h ${CMAKE_CURRENT_LIST_DIR}/MixHistory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Mp3Decoder.h ${CMAKE_CURRENT_LIST_DIR}/Mp3Decoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MpegSniffer.h ${CMAKE_CURRENT_LIST_DIR}/MpegSniffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OutputVolume.h ${CMAKE_CURRENT_LIST_DIR}/OutputVolume.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RealDeck.h ${CMAKE_CURRENT_LIST_DIR}/RealDeck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Resampler.h ${CMAKE_CURRENT_LIST_DIR}/Resampler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResampledSource.h ${CMAKE_CURRENT_LIST_DIR}/ResampledSource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PulseOutput.h ${CMAKE_CURRENT_LIST_DIR}/PulseOutput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SndfileDecoder.h ${CMAKE_CURRENT_LIST_DIR}/SndfileDecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpscRingBuffer.h ${CMAKE_CURRENT_LIST_DIR}/SpscRingBuffer.cpp
)
target_link_libraries(platform PUBLIC
    PkgConfig::PULSE PkgConfig::SNDFILE PkgConfig::MPG123 PkgConfig::SOXR Threads::Threads)
