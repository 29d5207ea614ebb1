/*
 * A host program of the render interface, in plain C and through the public
 * header alone: it starts the engine, loads a project and writes frames of
 * it with QVXGetFrameAsBitmap, then frees everything and stops the engine.
 *
 *     QVXTestHost PROJECT OUT.pam VALUE TIMESCALE [QUALITY [OUTPUT_SPACE]]
 *
 * renders the frame at VALUE/TIMESCALE seconds (8 bits, scale 1, output
 * space sRGB (3) unless given, the scene's working space) and writes it as a
 * PAM file (RGB_ALPHA, the engine's premultiplied colours in red, green,
 * blue, alpha order, rows from the top). Several frames: repeat OUT VALUE TIMESCALE after the
 * options. Exit status: 0, or the interface's result code of the first
 * failed call (the frame of a failed render is written all the same).
 *
 * On standard output it reports what a host reads of a template: the
 * project's settings peeked at before the engine starts, the loaded
 * document's settings, its markers (index, kind, name, start frame) and its
 * drop zones (index and object ID).
 */

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int writeFrame(const char* path, const _QVXBitmap* frame)
{
    FILE* file;
    int x, y;
    if (frame->bitsPerChannel != 8 || frame->channels != 4) {
        fprintf(stderr, "QVXTestHost: %s: a frame of %d channels of %d bits\n", path, frame->channels,
                frame->bitsPerChannel);
        return 1;
    }
    file = fopen(path, "wb");
    if (!file) {
        fprintf(stderr, "QVXTestHost: %s: cannot write\n", path);
        return 1;
    }
    fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", frame->width,
            frame->height);
    /* The frame's first row is its bottom; the file starts at the top. */
    for (y = frame->height - 1; y >= 0; --y) {
        const unsigned char* row = (const unsigned char*)frame->pixels + (size_t)y * (size_t)frame->bytesPerRow;
        for (x = 0; x < frame->width; ++x) {
            const unsigned char* argb = row + 4 * x;
            const unsigned char rgba[4] = {argb[1], argb[2], argb[3], argb[0]};
            fwrite(rgba, 1, 4, file);
        }
    }
    if (fclose(file) != 0) {
        fprintf(stderr, "QVXTestHost: %s: the write failed\n", path);
        return 1;
    }
    return 0;
}

static void reportTemplate(QVXDocumentRef* document)
{
    _QVXDocInfo info;
    int count, i;
    QVXGetDocInfo(document, &info);
    printf("document %dx%d %d frames at %g fps, audio %d\n", info.width, info.height, info.duration,
           info.frameRate, info.hasAudio);
    count = QVXMarkerCount(document);
    printf("markers %d\n", count);
    for (i = 0; i < count; ++i) {
        _QVXMarker marker;
        memset(&marker, 0, sizeof marker);
        QVXGetMarker(document, (uint32_t)i, &marker);
        printf("marker %d kind %d \"%s\" at %g\n", i, marker.kind, marker.name ? marker.name : "",
               marker.startFrame);
        free(marker.name);
        free(marker.comment);
    }
    count = QVXDropZoneCount(document);
    printf("drop zones %d\n", count);
    for (i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (QVXGetDropZone(document, (uint32_t)i, &id) == 0)
            printf("drop zone %d id %u\n", i, (unsigned)id);
    }
}

int main(int argc, char** argv)
{
    _QVXDocInfo peeked;
    QVXDocumentRef* document = NULL;
    double seconds = -1.0;
    int quality = 0, outputSpace = 3, result, status = 0, i;
    if (argc < 5) {
        fprintf(stderr, "usage: QVXTestHost PROJECT OUT.pam VALUE TIMESCALE [QUALITY [OUTPUT_SPACE]] "
                        "[OUT VALUE TIMESCALE ...]\n");
        return 64;
    }
    if (argc > 5)
        quality = atoi(argv[5]);
    if (argc > 6)
        outputSpace = atoi(argv[6]);

    /* A host may peek before the engine runs. */
    if (QVXGetURLInfo(argv[1], &peeked) == 0)
        printf("peek %dx%d %d frames at %g fps\n", peeked.width, peeked.height, peeked.duration, peeked.frameRate);
    result = QVXInitialize();
    if (result != 0) {
        fprintf(stderr, "QVXTestHost: the engine did not start (%d)\n", result);
        return result;
    }
    result = QVXLoadDocument(argv[1], &document, &seconds, 0, 0);
    if (result != 0) {
        fprintf(stderr, "QVXTestHost: %s: not loaded (%d) after %.3f s\n", argv[1], result, seconds);
        QVXCleanup();
        return result;
    }
    reportTemplate(document);
    for (i = 2; i + 2 < argc; i = i == 2 ? 7 : i + 3) {
        CMTime time;
        _QVXBitmap* frame = NULL;
        time.value = strtoll(argv[i + 1], NULL, 10);
        time.timescale = (int32_t)strtol(argv[i + 2], NULL, 10);
        time.flags = QVX_TIME_VALID;
        time.epoch = 0;
        result = QVXGetFrameAsBitmap(document, quality, 0, 0, outputSpace, 0, 1.0f, 1.0f, time, &frame);
        if (result != 0) {
            fprintf(stderr, "QVXTestHost: %s: the frame at %s/%s failed (%d)\n", argv[1], argv[i + 1], argv[i + 2],
                    result);
            if (status == 0)
                status = result;
        }
        if (frame) {
            if (writeFrame(argv[i], frame) != 0 && status == 0)
                status = 1;
            QVXFreeBitmap(frame);
        }
        if (i == 2 && argc <= 7)
            break;
    }
    QVXFreeDocument(document, 1, 1);
    QVXCleanup();
    return status;
}
