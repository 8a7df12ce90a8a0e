// Helpers the bench pages share, as window.benchPage; benchlib.serve_panel serves this file beside the page,
// which loads it before its own script.
(function () {
  // Shows the value in the page's #state and posts it to the site's /__report.
  function report(value) {
    document.getElementById("state").textContent = JSON.stringify(value);
    return fetch("/__report", {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(value)
    });
  }

  function sleep(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  window.benchPage = { report: report, sleep: sleep };
})();
