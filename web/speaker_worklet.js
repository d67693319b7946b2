// The speaker's samples, as the show's host renders them in step with the virtual clock,
// played in order. Playing starts (and starts again after the samples ran out) once a
// little is queued, so that the page's uneven frame calls do not break the sound up.
'use strict';

const kStartSeconds = 0.06;
const kMostSeconds = 0.5;  // beyond this the oldest samples go: the sound keeps up

class SpeakerPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;  // into chunks[0]
    this.queued = 0;
    this.playing = false;
    this.port.onmessage = (event) => {
      // null: what is queued is of another moment (a seek, a pause), and goes unplayed.
      if (event.data === null) {
        this.chunks = [];
        this.offset = 0;
        this.queued = 0;
        this.playing = false;
        return;
      }
      this.chunks.push(event.data);
      this.queued += event.data.length;
      while (this.queued - this.chunks[0].length + this.offset > kMostSeconds * sampleRate) {
        this.queued -= this.chunks[0].length - this.offset;
        this.chunks.shift();
        this.offset = 0;
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    if (!this.playing && this.queued >= kStartSeconds * sampleRate) this.playing = true;
    while (this.playing && i < out.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const n = Math.min(out.length - i, chunk.length - this.offset);
      out.set(chunk.subarray(this.offset, this.offset + n), i);
      i += n;
      this.offset += n;
      this.queued -= n;
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (i < out.length) {
      out.fill(0, i);
      this.playing = false;
    }
    return true;
  }
}

registerProcessor('speaker', SpeakerPlayer);
