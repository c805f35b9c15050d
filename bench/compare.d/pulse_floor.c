/* The least a PulseAudio client pays to keep a stream playing at velodeck's latency: a 440 Hz tone,
 * stereo float at 44.1 kHz, written from the client library's own thread whenever the server asks,
 * with the stream settings SDL 2 asks for on velodeck's behalf (a target of one 1024-frame buffer,
 * the server adjusting its latency to it). No decoding, no mixing, no second thread: what it costs
 * is the cost of the server's requests at that latency. Plays until it is killed.
 *
 *   pulse_floor [BUFFER_FRAMES]
 */
#include <math.h>
#include <pulse/pulseaudio.h>
#include <stdio.h>
#include <stdlib.h>

enum { kRate = 44100, kChannels = 2, kDefaultBufferFrames = 1024 };

static const double kTwoPi = 6.283185307179586;
static double phase;
static pa_threaded_mainloop *loop;

static void write_tone(pa_stream *stream, size_t bytes, void *userdata)
{
    (void)userdata;
    void *data = NULL;
    if (pa_stream_begin_write(stream, &data, &bytes) < 0 || data == NULL) {
        return;
    }
    float *samples = data;
    const size_t frames = bytes / (kChannels * sizeof(float));
    for (size_t i = 0; i < frames; ++i) {
        const float value = 0.25f * (float)sin(phase);
        phase += kTwoPi * 440.0 / kRate;
        if (phase > kTwoPi) {
            phase -= kTwoPi;
        }
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    pa_stream_write(stream, data, frames * kChannels * sizeof(float), NULL, 0, PA_SEEK_RELATIVE);
}

static void wake_main(pa_context *context, void *userdata)
{
    (void)context;
    (void)userdata;
    pa_threaded_mainloop_signal(loop, 0);
}

static void wake_main_stream(pa_stream *stream, void *userdata)
{
    (void)stream;
    (void)userdata;
    pa_threaded_mainloop_signal(loop, 0);
}

/* Waits, with the loop's lock held, until the stream (or the context, without a stream) is ready;
 * says why not when it fails instead. */
static int wait_until_ready(pa_context *context, pa_stream *stream)
{
    for (;;) {
        const int ready = stream ? pa_stream_get_state(stream) == PA_STREAM_READY
                                 : pa_context_get_state(context) == PA_CONTEXT_READY;
        const int good = stream ? PA_STREAM_IS_GOOD(pa_stream_get_state(stream))
                                : PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
        if (ready) {
            return 1;
        }
        if (!good) {
            fprintf(stderr, "pulse_floor: %s\n", pa_strerror(pa_context_errno(context)));
            return 0;
        }
        pa_threaded_mainloop_wait(loop);
    }
}

int main(int argc, char **argv)
{
    const long bufferFrames = argc > 1 ? strtol(argv[1], NULL, 10) : kDefaultBufferFrames;
    if (bufferFrames < 64 || bufferFrames > 65536) {
        fprintf(stderr, "pulse_floor: a buffer of 64 to 65536 frames\n");
        return 2;
    }
    loop = pa_threaded_mainloop_new();
    pa_context *context = pa_context_new(pa_threaded_mainloop_get_api(loop), "pulse_floor");
    pa_context_set_state_callback(context, wake_main, NULL);
    pa_threaded_mainloop_lock(loop);
    if (pa_threaded_mainloop_start(loop) < 0 || pa_context_connect(context, NULL, 0, NULL) < 0) {
        fprintf(stderr, "pulse_floor: no sound server\n");
        return 1;
    }
    if (!wait_until_ready(context, NULL)) {
        return 1;
    }
    const pa_sample_spec spec = {PA_SAMPLE_FLOAT32LE, kRate, kChannels};
    pa_stream *stream = pa_stream_new(context, "tone", &spec, NULL);
    pa_stream_set_state_callback(stream, wake_main_stream, NULL);
    pa_stream_set_write_callback(stream, write_tone, NULL);
    const uint32_t bufferBytes = (uint32_t)bufferFrames * kChannels * sizeof(float);
    const pa_buffer_attr attributes = {
        .maxlength = (uint32_t)-1,
        .tlength = bufferBytes,
        .prebuf = (uint32_t)-1,
        .minreq = (uint32_t)-1,
        .fragsize = bufferBytes,
    };
    if (pa_stream_connect_playback(stream, NULL, &attributes, PA_STREAM_ADJUST_LATENCY, NULL, NULL)
        < 0) {
        fprintf(stderr, "pulse_floor: %s\n", pa_strerror(pa_context_errno(context)));
        return 1;
    }
    if (!wait_until_ready(context, stream)) {
        return 1;
    }
    const pa_buffer_attr *granted = pa_stream_get_buffer_attr(stream);
    fprintf(stderr, "pulse_floor: playing, tlength %u frames, minreq %u frames\n",
        (unsigned)(granted->tlength / (kChannels * sizeof(float))),
        (unsigned)(granted->minreq / (kChannels * sizeof(float))));
    for (;;) { /* the tone plays from the library's thread until a signal ends the process */
        pa_threaded_mainloop_wait(loop);
    }
}
