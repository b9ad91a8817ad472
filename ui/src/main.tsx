import { render } from "preact";
import { App } from "./app";
import { loadPlatformWords } from "./platform_words";
import { loadSettings } from "./startup";
import { AppStore } from "./store";
import "./style.css";

// Settings and the platform's words are read before the first showing, so the view never
// flashes its defaults.
void Promise.all([loadSettings(), loadPlatformWords()]).then(([settings]) => {
  render(<App store={new AppStore(settings)} />, document.getElementById("root")!);
});
