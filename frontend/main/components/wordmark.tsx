import wordmark from "../assets/logo-dark.png";

export function Wordmark({ width, alt, class: extra = "" }: { width: number; alt: string; class?: string }) {
  return <img src={wordmark} width={width} alt={alt} class={extra} draggable={false} />;
}
