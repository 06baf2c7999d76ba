// Page-wide pacing of get_thumbnail: first in, first out, at most `limit`
// outstanding, and a generation that makes answers of an older list vanish.

export interface ThumbnailRequest {
  /** Resolves with an image address, or '' when there is no thumbnail. */
  promise: Promise<string>;
  /** Drops the request if it has not been sent yet; a sent one runs to its end. */
  cancel(): void;
}

interface Waiting {
  path: string;
  resolve: (address: string) => void;
  reject: (error: unknown) => void;
  cancelled: boolean;
}

/** What get_thumbnail answers: a cache path, or a path with its version; an empty path means none. */
export type ThumbnailAnswer = string | { path: string; version: string };

function answerPath(answer: ThumbnailAnswer): string {
  return typeof answer === 'string' ? answer : answer.path;
}

export class ThumbnailQueue<Answer extends ThumbnailAnswer = string> {
  private waiting: Waiting[] = [];
  private outstanding = 0;
  private generation = 0;

  constructor(
    private readonly fetchThumbnail: (filePath: string) => Promise<Answer>,
    private readonly toAddress: (answer: Answer) => string,
    readonly limit = 6,
  ) {}

  request(filePath: string): ThumbnailRequest {
    let entry!: Waiting;
    const promise = new Promise<string>((resolve, reject) => {
      entry = { path: filePath, resolve, reject, cancelled: false };
    });
    this.waiting.push(entry);
    this.pump();
    return {
      promise,
      cancel: () => {
        const index = this.waiting.indexOf(entry);
        if (index >= 0) {
          entry.cancelled = true;
          this.waiting.splice(index, 1);
        }
      },
    };
  }

  /** The file list changed: waiting requests are dropped unanswered, outstanding answers discarded. */
  newList(): void {
    this.generation += 1;
    this.waiting = [];
  }

  get inFlight(): number {
    return this.outstanding;
  }

  get queued(): number {
    return this.waiting.length;
  }

  private pump(): void {
    while (this.outstanding < this.limit && this.waiting.length > 0) {
      this.start(this.waiting.shift()!);
    }
  }

  private start(entry: Waiting): void {
    const generation = this.generation;
    this.outstanding += 1;
    let call: Promise<Answer>;
    try {
      call = this.fetchThumbnail(entry.path);
    } catch (error) {
      call = Promise.reject(error);
    }
    call
      .then(
        (answer) => {
          if (generation === this.generation) entry.resolve(answerPath(answer) ? this.toAddress(answer) : '');
        },
        (error: unknown) => {
          if (generation === this.generation) entry.reject(error);
        },
      )
      .finally(() => {
        this.outstanding -= 1;
        this.pump();
      });
  }
}
